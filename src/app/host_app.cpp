#include "app/host_app.h"

#include <cstdlib>
#include <ostream>

#include "app/host_cards.h"
#include "app/job_card.h"
#include "discount/dialogs/classes.h"
#include "discount/engine/classes.h"
#include "discount/rates/classes.h"
#include "frame/module.h"
#include "host/framework/class_lib.h"
#include "host/framework/framework_services.h"
#include "host/session/error_handler.h"
#include "host/session/host_setup.h"
#include "host/session/messages.h"
#include "host/session/vorncommu.h"
#include "host/ui/form.h"
#include "host/ui/qt/qt_ui.h"
#include "import/classes.h"
#include "joborder/create/classes.h"
#include "joborder/info/classes.h"
#include "joborder/items/classes.h"
#include "reports/extract/classes.h"
#include "reports/prism/classes.h"
#include "reports/veact/classes.h"
#include "timeattendance/classes.h"

namespace app {

void registerAllClasses(host::ClassRegistry& registry) {
  // The maker's framework: error writers, message manager, class-name table,
  // and the services (ID allocator, operation log, SFTP senders, ...).
  host::framework::registerFrameworkClasses(registry);
  host::framework::registerFrameworkServices(registry);
  // The module's start-up frame: its data classes.
  frame::registerFrameClasses(registry);
  // Each subsystem library's classes, one call per library:
  // job-order information (zak_000): the operation info, the text
  // placeholders and the selection of closed job orders;
  joborder::registerJobOrderInfoClasses(registry);
  // the PRISM extract, the bookings feed, the period dialog, the settings
  // form and the order-list actions;
  reports::prism::registerPrismClasses(registry);
  // the brand data extract and its close hook in each extract library;
  reports::extract::registerExtractClasses(registry);
  // the discount engine (zak_slevy, akce_na_dily), its dialogs and the
  // labour rates (zak_sazby, zak_spec_sazby);
  discount::registerEngineClasses(registry);
  discount::dialogs::registerDialogClasses(registry);
  discount::registerRatesClasses(registry);
  // the brand-1 module's container of the labour-position form;
  host::framework::registerDravikContainer(registry);
  // workshop time attendance: custimepro and custimepro_obecne;
  timeattendance::registerTimeAttendanceClasses(registry);
  // the brand price-list import;
  importer::registerImportClasses(registry);
  // the VEACT export;
  reports::veact::registerVeactClasses(registry);
  // job-order creation (zak_tvorba, zak_000) with the classes of its steps,
  // and the host's job-order card that creates through it.
  joborder::registerCreationClasses(registry);
  joborder::registerCreationStepClasses(registry);
  registerJobCardClasses(registry);
  // the job-order item services (positions, free issues, the id repair,
  // rezervace_dilu, zmena_dilu; zak_000);
  joborder::registerItemClasses(registry);
  // Each further subsystem library adds its call here.
}

bool displayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

// ================================================================ UnattendedUi

namespace {

// A line of text for the terminal: line breaks become " / ".
std::string oneLine(const std::string& text) {
  std::string r;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      while (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n')) ++i;
      if (!r.empty()) r += " / ";
    } else {
      r += c;
    }
  }
  return r;
}

// A wait window that also tells the progress stream what it says.
class ProgressWait : public host::ui::WaitWindow {
 public:
  ProgressWait(std::unique_ptr<host::ui::WaitWindow> inner, std::ostream* progress, std::string text)
      : inner_(std::move(inner)), progress_(progress), text_(std::move(text)) {}
  void setText(const std::string& text) override {
    inner_->setText(text);
    text_ = text;
    if (shown_) say();
  }
  void show() override {
    inner_->show();
    if (!shown_) say();
    shown_ = true;
  }
  bool visible() const override { return inner_->visible(); }

 private:
  void say() {
    if (progress_) *progress_ << "  ... " << oneLine(text_) << std::endl;
  }
  std::unique_ptr<host::ui::WaitWindow> inner_;
  std::ostream* progress_;
  std::string text_;
  bool shown_ = false;
};

}  // namespace

UnattendedUi::UnattendedUi(std::ostream* progress) : progress_(progress) { okBoxesAnswerThemselves = true; }

UnattendedUi::~UnattendedUi() { takeFailures(); }

host::ui::Answer UnattendedUi::messageBox(const host::ui::MessageBox& box) {
  if (pendingAnswers() == 0 && box.timeout.count() <= 0) answer(host::ui::defaultAnswer(box));
  auto a = HeadlessUi::messageBox(box);
  if (progress_)
    *progress_ << "  [" << (box.title.empty() ? std::string("zpráva") : oneLine(box.title)) << "] " << oneLine(box.text)
               << std::endl;
  return a;
}

std::unique_ptr<host::ui::WaitWindow> UnattendedUi::waitWindow(const std::string& text) {
  return std::make_unique<ProgressWait>(HeadlessUi::waitWindow(text), progress_, text);
}

void UnattendedUi::notice(const std::string& text) {
  HeadlessUi::notice(text);
  if (progress_) *progress_ << "  " << oneLine(text) << std::endl;
}

void UnattendedUi::showModal(host::ui::Form& form) {
  std::string label = !form.name().empty() ? form.name() : form.className();
  unattended_.push_back(label);
  if (progress_) *progress_ << "  (form " << label << " needs a person; nobody is here to fill it in)" << std::endl;
  HeadlessUi::showModal(form);
}

// ===================================================================== HostApp

HostApp::HostApp(const std::filesystem::path& dataRoot, HostOptions options) {
  auto classes = std::make_shared<host::ClassRegistry>();
  registerAllClasses(*classes);
  host::HostParts parts;
  parts.goLn = std::make_shared<host::MessageLibrary>();
  parts.goEr = std::make_shared<host::ErrorHandler>();
  parts.classes = classes;
  parts.clock = options.clock;
  parts.createTables = options.createTables;
  if (options.interactive && displayAvailable()) {
    parts.ui = std::make_shared<host::ui::qt::QtUi>();
  } else {
    auto ui = std::make_shared<UnattendedUi>(options.progress);
    unattended_ = ui.get();
    parts.ui = ui;
  }
  host_ = host::makeHost(dataRoot, parts);
  scope_ = std::make_unique<host::HostScope>(host_);
  cards_ = std::make_unique<CardsInstalled>(host_);
}

HostApp::~HostApp() {
  cards_.reset();
  scope_.reset();
  host_ = host::Host{};
}

std::filesystem::path HostApp::reportsFolder() const {
  return std::filesystem::path(host_.goVC->cfn_systemroot()) / "106";
}

}  // namespace app
