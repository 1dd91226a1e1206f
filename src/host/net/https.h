// The host's HTTP client: one synchronous HTTPS POST on libcurl.
//
// The body goes out byte for byte as the caller composed it, with the
// caller's request headers (plus Host, which libcurl adds; libcurl's own
// Accept, Expect and default Content-Type are not sent). The connection
// always verifies the server's certificate: its chain against the CA file of
// the settings or the system's CA store, and its host name. A client
// certificate and key are presented from PEM files when the settings name
// them. Redirects are not followed, a proxy is used only when the settings
// name one (the environment's proxy variables are ignored), and HTTP/1.1 is
// spoken so that the answer carries a status text.
//
// What the answer means (for example whether a submission was accepted) is
// the caller's business: the client reports the status, its text and the
// body.
//
// Error texts name the host, the port and the files involved, never the
// body, the key's contents or its password.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host::net {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpsSettings {
  std::string host;  // name or IPv4 address; no built-in value
  int port = 443;
  std::string caFile;          // CA bundle (PEM); empty: the system's CA store
  std::string clientCertFile;  // PEM; empty: no client certificate
  std::string clientKeyFile;   // PEM; empty: the key is in clientCertFile
  std::string clientKeyPassword;  // for an encrypted key; a secret
  std::string proxy;           // e.g. "http://proxy.firma.cz:3128"; empty: none
  // Name resolution, connection and TLS handshake together.
  std::chrono::milliseconds connectTimeout{60'000};
  // The whole request, from start to the last byte of the answer.
  std::chrono::milliseconds transferTimeout{60'000};
  // A larger answer ends the transfer as a failure.
  std::size_t maxResponseBytes = 16u * 1024 * 1024;
};

enum class HttpsOutcome {
  Answered,           // the server answered with a 2xx status
  HttpError,          // the server answered with another status
  BadAnswer,          // the server sent something that is not an HTTP answer
  TlsVerifyFailed,    // the server's certificate (chain or name) did not verify
  ClientCertRefused,  // the client certificate is missing, unreadable or was refused by the server
  Unreachable,        // the name did not resolve or the connection was refused
  TimedOut,           // a time-out of the settings ran out
  Failed,             // anything else (invalid arguments, connection broken, ...)
};

// "Answered", "HttpError", ... for logs and test output.
std::string_view outcomeName(HttpsOutcome outcome);

struct HttpsResult {
  HttpsOutcome outcome = HttpsOutcome::Failed;
  int status = 0;          // HTTP status; 0 when no answer was read
  std::string statusText;  // the reason phrase of the status line ("OK"); may be empty
  HttpHeaders headers;     // the answer's headers, in order
  std::string body;        // the answer's body, bytes as received
  std::string errorText;   // empty for Answered; otherwise a readable Czech text

  // The server gave an HTTP answer of some kind, so the request was
  // delivered (Answered, HttpError, BadAnswer).
  bool answered() const {
    return outcome == HttpsOutcome::Answered || outcome == HttpsOutcome::HttpError ||
           outcome == HttpsOutcome::BadAnswer;
  }
};

// POSTs `body` to https://<host>[:<port>]<path>. `path` starts with '/'.
// Header names and values must not hold CR or LF; a Content-Length header,
// when given, must equal the body's length (it is sent as given; without one
// the client sends the length itself). Invalid arguments give Failed without
// any connection. Never throws for network or TLS trouble.
HttpsResult httpsPost(const HttpsSettings& settings, std::string_view path, const HttpHeaders& headers,
                      std::string_view body);

// ---------------------------------------------------------------------------
// multipart/form-data bodies

struct MultipartPart {
  HttpHeaders headers;  // written as "Name: value", in order
  std::string content;  // bytes, unchanged
};

// The body of a multipart/form-data request. Every line ends with CR LF
// except the last:
//   --<boundary>
//   <each header of the part>
//   <empty line>
//   <content>
//   ... (the next part) ...
//   --<boundary>--          (nothing after it)
// Throws std::invalid_argument when the boundary is empty or longer than 70
// characters, a header holds CR or LF, or a part's content contains
// "--<boundary>".
std::string buildMultipart(std::string_view boundary, const std::vector<MultipartPart>& parts);

// "multipart/form-data; boundary=<boundary>", the request's Content-Type.
std::string multipartContentType(std::string_view boundary);

// The value of a part's Content-Disposition header:
// form-data; name="<name>"[; filename="<filename>"]. Throws
// std::invalid_argument for a name or file name holding '"', CR or LF.
std::string formDataDisposition(std::string_view name, std::string_view filename = {});

}  // namespace host::net
