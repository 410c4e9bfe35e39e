/*
 * Builds the view's parts from the window layer's seams in member declaration order, so each part
 * is built after the parts it is handed; the constructor body then wires their callbacks to one
 * another and fills the command, timer and update lists. The device dialog's lambda and
 * AdoptSurvey share surveyAdopted_, so only one survey is adopted, whichever comes first. The
 * destructor closes the running parts while every member still exists.
 */
#include "app/Studio.h"

#include "app/ProjectSession.h"
#include "seams/Ui.h"

namespace velmora {

// context_ is given the member settings_, which is declared and built before it, not the
// constructor's argument.
Studio::Studio(const StudioSeams& seams, const ViewSettings& settings)
    : audio_(seams.audio),
      showStatus_(seams.showStatus),
      settings_(settings),
      context_{seams.doc, seams.ui, seams.form, seams.timers, settings_},
      playDevice_(seams.audio),
      recordDevice_(seams.audio),
      corrections_(seams.form),
      panel_(context_, corrections_, seams.volume),
      transport_(context_, playDevice_),
      tone_(context_, playDevice_, transport_),
      recorder_(context_, RecordingParts{transport_, tone_, panel_, playDevice_, recordDevice_,
                                         seams.countdown}),
      recordSetup_(context_, recorder_.options, seams.recordSetup),
      inputMonitor_(context_, recordDevice_),
      recovery_(seams.doc, seams.ui, panel_, seams.recoveryDirectory),
      dialogCommands_(seams.doc, panel_, seams.dialogs),
      devices_(context_, seams.deviceList, [this] {
        if (!surveyAdopted_) {
          // The start-up survey is still under way: ask the sound system now, and keep this
          // answer, so that the late one cannot undo what the dialog's OK sets.
          WaitCursor wait(context_.ui);
          AdoptSurvey(SurveyDevices(audio_));
        }
        // When the survey was taken just above, the panel's device lists already hold its answer.
        return DeviceListsOf(panel_.devices());
      }) {
  // The make-mix button's build goes through the transport, which plays on with the new mix.
  panel_.buildMix = [this] { return transport_.BuildMixNow(); };
  recorder_.showStatus = showStatus_;
  recordSetup_.inputMonitor = &inputMonitor_;
  // Without a recovery directory openRecovery stays unset, and takes get no recovery files.
  if (!seams.recoveryDirectory.empty()) {
    recorder_.openRecovery = [this](uint32_t rate, uint16_t bits, uint16_t channels) {
      return recovery_.OpenWriter(rate, bits, channels);
    };
  }
  recorder_.takeStored = [this](int slot, std::unique_ptr<RecoveryWriter> writer) {
    recovery_.Adopt(slot, std::move(writer));
  };
  commandTargets_ = {&panel_, &transport_, &dialogCommands_, &devices_, &recorder_, &recordSetup_};
  timerTargets_ = {&transport_, &tone_, &recorder_, &inputMonitor_};
  updateTargets_ = {&panel_, &recovery_};
  // Only with a project session is there a project recovery, ticking among the timer targets, and
  // a panel hook that tries a path as a project.
  if (seams.project != nullptr) {
    projectRecovery_ = std::make_unique<ProjectRecovery>(
        seams.doc, *seams.project, recovery_, seams.ui, seams.timers, seams.recoveryDirectory);
    timerTargets_.push_back(projectRecovery_.get());
    panel_.openIfProject = [project = seams.project](const std::string& path) {
      return project->OpenIfProject(path);
    };
  }
  if (seams.metronome != nullptr) MakeMetronome(*seams.metronome);
}

void Studio::OfferLeftWork() {
  if (projectRecovery_) {
    projectRecovery_->OfferLeftWork();
  } else {
    recovery_.OfferLeftTakes();
  }
}

void Studio::MakeMetronome(const MetronomeSeams& seams) {
  metronome_ =
      std::make_unique<Metronome>(context_.ui, seams.form, seams.timers, seams.display, audio_);
  metronome_->OnInitDialog(seams.displayBase, seams.workAreaHeight);
  metronome_->SetOutputDevice(settings_.outputDevice);
  devices_.AddOutputDeviceOwner(metronome_.get());
}

Studio::~Studio() {
  if (metronome_) metronome_->OnDestroy();
  recorder_.OnDestroy();
  transport_.OnDestroy();
  tone_.OnDestroy();
}

void Studio::AdoptSurvey(const DeviceSurvey& survey) {
  // The fall-back may change the devices in settings_, so the metronome is set from settings_
  // after it; the note is kept and shown last, once the survey is adopted.
  const std::string note = MissingDevicesNote(FallBackFromMissingDevices(survey, settings_));
  if (metronome_) metronome_->SetOutputDevice(settings_.outputDevice);
  panel_.AdoptDeviceSurvey(survey);
  // From here the device dialog's lambda no longer surveys the sound system itself.
  surveyAdopted_ = true;
  if (!note.empty() && showStatus_) showStatus_(note);
}

}  // namespace velmora
