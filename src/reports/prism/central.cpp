#include "reports/prism/central.h"

#include <stdexcept>
#include <system_error>
#include <vector>

#include "host/db/value.h"
#include "host/platform/key_value.h"
#include "host/platform/text_file.h"
#include "host/platform/winpath.h"

namespace reports::prism {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoConnection = "Není nastaveno spojení s PRISM central: ";

// A file named by a setting: an absolute path of this machine, a host path
// with a drive letter (by the process's drive mapping), or a name in the
// work folder.
std::string settingPath(const std::string& value, const fs::path& folder) {
  if (value.empty()) return value;
  if (fs::path(value).is_absolute()) return value;
  if (auto local = host::platform::toLocal(value, folder, host::platform::processDrives())) return local->string();
  return (folder / value).string();
}

}  // namespace

PrismCentralSettings readCentralSettings(const fs::path& file, const fs::path& folder) {
  PrismCentralSettings s;
  std::string text;
  try {
    text = host::platform::readTextFile(file, host::platform::kSettingsFileLimit);
  } catch (const host::platform::TextFileError& e) {
    s.problem = std::string(kNoConnection) + (e.problem() == host::platform::TextFileProblem::Missing
                                                  ? "soubor " + file.string() + " neexistuje"
                                                  : std::string(e.what()));
    return s;
  }
  const auto lines = host::platform::parseKeyValues(text);
  if (lines.badLine) {
    // The line itself may hold a secret: only its number goes into the text.
    s.problem = "Soubor nastavení PRISM central " + file.string() + " nelze použít: řádek " +
                std::to_string(lines.badLine) + " není ve tvaru klíč = hodnota";
    return s;
  }
  std::string port;
  for (const auto& e : lines.entries) {
    const std::string& key = e.key;
    const std::string& value = e.value;
    if (key == "host") s.host = value;
    else if (key == "port") port = value;
    else if (key == "user") s.user = value;
    else if (key == "password") s.password = value;
    else if (key == "cafile") s.caFile = settingPath(value, folder);
    else if (key == "cert") s.certFile = settingPath(value, folder);
    else if (key == "key") s.keyFile = settingPath(value, folder);
    else if (key == "keypassword") s.keyPassword = value;
  }
  if (!port.empty()) {
    int n = 0;
    bool digits = port.size() <= 5;
    for (char c : port) digits = digits && c >= '0' && c <= '9';
    if (digits) n = std::stoi(port);
    if (!digits || n < 1 || n > 65535) {
      s.problem = "Soubor nastavení PRISM central " + file.string() + " nelze použít: port není číslo od 1 do 65535";
      return s;
    }
    s.port = n;
  }
  std::vector<std::string> missing;
  if (s.host.empty()) missing.push_back("host");
  if (s.user.empty()) missing.push_back("user");
  if (s.password.empty()) missing.push_back("password");
  if (!missing.empty()) {
    std::string names;
    for (const auto& m : missing) names += (names.empty() ? "" : ", ") + m;
    s.problem = std::string(kNoConnection) + "v souboru " + file.string() + " chybí " + names;
  }
  return s;
}

std::string submissionBody(std::string_view user, std::string_view password, std::string_view fileName,
                           std::string_view document) {
  using host::net::formDataDisposition;
  std::vector<host::net::MultipartPart> parts;
  parts.push_back({{{"Content-Disposition", formDataDisposition("uid")}}, std::string(user)});
  parts.push_back({{{"Content-Disposition", formDataDisposition("pwd")}}, std::string(password)});
  parts.push_back({{{"Content-Disposition", formDataDisposition("uploadfile", fileName)},
                    {"Content-Type", "text/xml; charset=UTF-8"},
                    {"Content-Length", std::to_string(document.size())}},
                   std::string(document)});
  return host::net::buildMultipart(kBoundary, parts);
}

host::net::HttpHeaders submissionHeaders(std::size_t bodyLength) {
  return {{"Content-Type", host::net::multipartContentType(kBoundary)},
          {"accept-charset", "UTF-8"},
          {"Content-Length", std::to_string(bodyLength)}};
}

std::string answerErrorText(std::string_view body) {
  constexpr std::string_view kStart = "<Error Message";
  std::size_t at = body.find(kStart);
  if (at == std::string_view::npos) return {};
  at += kStart.size();
  std::size_t end = body.find("/>", at);
  if (end == std::string_view::npos) return {};
  std::string_view inner = body.substr(at, end - at);
  if (!inner.empty()) inner.remove_prefix(1);
  std::string text;
  for (char c : inner)
    if (c != '"') text += c;
  return text;
}

SubmissionOutcome readAnswer(const host::net::HttpsResult& answer) {
  using host::net::HttpsOutcome;
  if (!answer.answered()) {
    return {Delivery::NotSent, answer.errorText.empty() ? "Dokument se nepodařilo odeslat" : answer.errorText};
  }
  if (answer.outcome == HttpsOutcome::BadAnswer || answer.status < 100 || answer.status > 999)
    return {Delivery::Refused, "Vzdálený server vrátil nekorektní odpověď"};
  const std::string& body = answer.body;
  const bool hasError = body.find("<Error Message") != std::string::npos;
  // An error element whose text cannot be taken out leaves the general text.
  const std::string errorText = hasError ? answerErrorText(body) : std::string();
  if (answer.status == 200) {
    if (body.find("<Success") != std::string::npos) return {Delivery::Accepted, {}};
    return {Delivery::Refused, errorText.empty() ? "Vzdálený server nevrátil potvrzující odpověď" : errorText};
  }
  if (!errorText.empty()) return {Delivery::Refused, errorText};
  return {Delivery::Refused,
          "Vzdálený server vrátil chybu: " + std::to_string(answer.status) + ":  " + answer.statusText};
}

SubmissionOutcome submitDocument(const PrismCentralSettings& settings, std::string_view fileName,
                                 std::string_view document) {
  if (!settings.problem.empty()) return {Delivery::NotSent, settings.problem};
  host::net::HttpsSettings s;
  s.host = settings.host;
  s.port = settings.port;
  s.caFile = settings.caFile;
  s.clientCertFile = settings.certFile;
  s.clientKeyFile = settings.keyFile;
  s.clientKeyPassword = settings.keyPassword;
  // Name resolution, connection and handshake within 60 seconds; sending and
  // receiving within another 60 each.
  s.connectTimeout = std::chrono::seconds(60);
  s.transferTimeout = std::chrono::seconds(180);
  std::string body;
  try {
    body = submissionBody(settings.user, settings.password, fileName, document);
  } catch (const std::invalid_argument&) {
    return {Delivery::NotSent, "Dokument " + std::string(fileName) +
                                   " nelze vložit do požadavku (obsahuje oddělovač částí požadavku nebo nepřípustný "
                                   "znak v názvu souboru)"};
  }
  return readAnswer(host::net::httpsPost(s, kSubmitPath, submissionHeaders(body.size()), body));
}

}  // namespace reports::prism
