#include "app/DocumentParts.h"

namespace velmora {

DocumentParts::DocumentParts(Ui& ui, AudioDecoder* decoder)
    : doc_(ui), documentCommands_(doc_), project_(doc_, ui), newCommand_(doc_, project_) {
  doc_.SetAudioDecoder(decoder);
}

}  // namespace velmora
