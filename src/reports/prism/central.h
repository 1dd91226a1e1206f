// The submission of one DMSextract document to PRISM central: an HTTPS
// multipart/form-data POST of the account's user name and password and the
// document, and the reading of the answer.
//
// Settings. They live in the file Prism_0NN_cfg.txt of the brand's work
// folder (106\Prism_0NN under the host's system root), one "key = value" a
// line, '#' or ';' starting a comment:
//
//   host        = prism.example.com   PRISM central (name or address); required
//   port        = 443                 optional, 443 when missing
//   user        = ...                 the DMS's PRISM account; required
//   password    = ...                 its password; required
//   cafile      = ca.pem              CA bundle (PEM) that the server's chain must
//                                     reach; optional, the system's CA store else
//   cert        = client.pem          the client certificate (PEM)
//   key         = client.key          its key (PEM); optional when in cert
//   keypassword = ...                 for an encrypted key; optional
//
// Relative file names lie in the work folder. Nothing has a built-in value:
// without host, user or password no document is submitted, and the reason,
// naming the missing keys, is each document's failure text (a document not
// sent leaves its branch undone, so the period waits for the settings). The
// file is its owner's alone; a run that finds it readable by others says so
// in the local log. The password is
// sent only as a field of the request body; no text of this module holds it.
// The server's certificate chain and its host name are always verified.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "host/net/https.h"

namespace reports::prism {

struct PrismCentralSettings {
  std::string host;
  int port = 443;
  std::string user;
  std::string password;
  std::string caFile;
  std::string certFile;
  std::string keyFile;
  std::string keyPassword;
  // Why the settings cannot be used (a missing file, a line that is not
  // "key = value", a missing key); empty when they can.
  std::string problem;
};

// The settings file of a work folder.
inline constexpr const char* kCentralSettingsFile = "Prism_0NN_cfg.txt";

// Reads the settings; relative file names are taken in `folder`. Never
// throws: what is wrong goes into `problem`.
PrismCentralSettings readCentralSettings(const std::filesystem::path& file, const std::filesystem::path& folder);

// The fixed parts of the request.
inline constexpr std::string_view kSubmitPath = "/prismcentral/servlet/com.prismservices.prism.ptrcentral.Submit";
inline constexpr std::string_view kBoundary = "afdljgdfgjidofjgoidjfgoijdfogjsog9054uy54rhh";

// The request body: the fields uid and pwd and the part uploadfile with the
// document (text/xml; charset=UTF-8, its length in bytes), every line ended by
// CR LF except the closing boundary.
std::string submissionBody(std::string_view user, std::string_view password, std::string_view fileName,
                           std::string_view document);
// Content-Type with the boundary, accept-charset UTF-8 and the body's length.
host::net::HttpHeaders submissionHeaders(std::size_t bodyLength);

enum class Delivery {
  Accepted,  // status 200 and "<Success" in the answer
  Refused,   // answered, but not accepted
  NotSent,   // no answer: no connection, time-out, a certificate refused, no settings
};

struct SubmissionOutcome {
  Delivery delivery = Delivery::NotSent;
  std::string text;  // empty when accepted
};

// What an answer of PRISM central means.
SubmissionOutcome readAnswer(const host::net::HttpsResult& answer);
// The text of "<Error Message=...": between the first "<Error Message" and
// the next "/>", less its first character, double quotes removed.
std::string answerErrorText(std::string_view body);

// Submits one document.
SubmissionOutcome submitDocument(const PrismCentralSettings& settings, std::string_view fileName,
                                 std::string_view document);

}  // namespace reports::prism
