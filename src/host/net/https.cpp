#include "host/net/https.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/tls1.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace host::net {

namespace {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool hasLineBreak(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A header name is an HTTP token.
bool isToken(std::string_view s) {
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

// Letters, digits, dots and hyphens in labels that neither start nor end
// with a hyphen: a host name or a dotted IPv4 address, nothing that could
// change the URL (no '@', ':', '/', '[').
bool isPlainHost(std::string_view host) {
  if (host.empty() || host.size() > 253 || host.front() == '.' || host.back() == '.') return false;
  std::size_t start = 0;
  while (start <= host.size()) {
    const std::size_t dot = std::min(host.find('.', start), host.size());
    const std::string_view label = host.substr(start, dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    start = dot + 1;
  }
  return true;
}

bool isPlainPath(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  return std::none_of(path.begin(), path.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f || c == '#' || c == '\\';
  });
}

bool readable(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the TLS layer saw from the server: whether it asked for a client
// certificate and the last alert it sent.
struct TlsTrace {
  bool certificateRequested = false;
  int alertReceived = -1;
};

void onTlsMessage(int writeP, int, int contentType, const void* buf, size_t len, SSL*, void* arg) {
  if (writeP || !arg) return;
  auto* trace = static_cast<TlsTrace*>(arg);
  const auto* b = static_cast<const unsigned char*>(buf);
  if (contentType == SSL3_RT_HANDSHAKE && len >= 1 && b[0] == SSL3_MT_CERTIFICATE_REQUEST)
    trace->certificateRequested = true;
  if (contentType == SSL3_RT_ALERT && len >= 2 && b[1] != SSL3_AD_CLOSE_NOTIFY) trace->alertReceived = b[1];
}

CURLcode onSslContext(CURL*, void* sslCtx, void* arg) {
  auto* ctx = static_cast<SSL_CTX*>(sslCtx);
  SSL_CTX_set_msg_callback(ctx, onTlsMessage);
  SSL_CTX_set_msg_callback_arg(ctx, arg);
  return CURLE_OK;
}

// Alerts by which a server turns down the certificate a client presented
// (or the lack of one).
bool isCertificateAlert(int alert) {
  switch (alert) {
    case SSL3_AD_BAD_CERTIFICATE:
    case SSL3_AD_UNSUPPORTED_CERTIFICATE:
    case SSL3_AD_CERTIFICATE_REVOKED:
    case SSL3_AD_CERTIFICATE_EXPIRED:
    case SSL3_AD_CERTIFICATE_UNKNOWN:
    case TLS1_AD_UNKNOWN_CA:
    case TLS1_AD_ACCESS_DENIED:
    case TLS13_AD_CERTIFICATE_REQUIRED:
      return true;
    default:
      return false;
  }
}

struct Transfer {
  HttpsResult* result;
  std::size_t maxBytes;
  bool tooLarge = false;
};

size_t onBody(char* data, size_t size, size_t count, void* arg) {
  auto* t = static_cast<Transfer*>(arg);
  const std::size_t n = size * count;
  if (t->result->body.size() + n > t->maxBytes) {
    t->tooLarge = true;
    return 0;
  }
  t->result->body.append(data, n);
  return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* arg) {
  auto* r = static_cast<Transfer*>(arg)->result;
  const std::size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.substr(0, 5) == "HTTP/") {
    // A new status line (an interim 1xx answer may come first).
    r->headers.clear();
    r->statusText.clear();
    const std::size_t sp = line.find(' ');
    if (sp != std::string_view::npos && line.size() >= sp + 4) {
      const std::size_t reason = sp + 4;
      if (line.size() > reason && line[reason] == ' ') r->statusText = std::string(line.substr(reason + 1));
    }
  } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    r->headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return n;
}

HttpsResult failure(HttpsOutcome outcome, std::string text) {
  HttpsResult r;
  r.outcome = outcome;
  r.errorText = std::move(text);
  return r;
}

struct EasyFree {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

std::string_view outcomeName(HttpsOutcome outcome) {
  switch (outcome) {
    case HttpsOutcome::Answered: return "Answered";
    case HttpsOutcome::HttpError: return "HttpError";
    case HttpsOutcome::BadAnswer: return "BadAnswer";
    case HttpsOutcome::TlsVerifyFailed: return "TlsVerifyFailed";
    case HttpsOutcome::ClientCertRefused: return "ClientCertRefused";
    case HttpsOutcome::Unreachable: return "Unreachable";
    case HttpsOutcome::TimedOut: return "TimedOut";
    case HttpsOutcome::Failed: return "Failed";
  }
  return "?";
}

HttpsResult httpsPost(const HttpsSettings& s, std::string_view path, const HttpHeaders& headers,
                      std::string_view body) {
  // Arguments first: nothing is connected for a request that cannot be right.
  if (!isPlainHost(s.host)) return failure(HttpsOutcome::Failed, "Neplatný název serveru: \"" + s.host + "\"");
  if (s.port < 1 || s.port > 65535)
    return failure(HttpsOutcome::Failed, "Neplatné číslo portu: " + std::to_string(s.port));
  if (!isPlainPath(path)) return failure(HttpsOutcome::Failed, "Neplatná cesta požadavku: \"" + std::string(path) + "\"");
  bool hasContentType = false;
  for (const auto& [name, value] : headers) {
    // A header value may be a credential: only its name goes into a text.
    if (!isToken(name)) return failure(HttpsOutcome::Failed, "Neplatný název hlavičky požadavku: \"" + name + "\"");
    if (hasLineBreak(value)) return failure(HttpsOutcome::Failed, "Hlavička požadavku " + name + " obsahuje konec řádku");
    if (iequals(name, "Content-Type")) hasContentType = true;
    if (iequals(name, "Content-Length") && value != std::to_string(body.size()))
      return failure(HttpsOutcome::Failed, "Hlavička Content-Length neodpovídá délce těla požadavku (" +
                                               std::to_string(body.size()) + " bajtů)");
  }
  if (!s.caFile.empty() && !readable(s.caFile))
    return failure(HttpsOutcome::TlsVerifyFailed, "Soubor certifikačních autorit nelze přečíst: " + s.caFile);
  if (s.clientCertFile.empty() && !s.clientKeyFile.empty())
    return failure(HttpsOutcome::ClientCertRefused, "Je zadán klíč klientského certifikátu, ale ne certifikát");
  if (!s.clientCertFile.empty() && !readable(s.clientCertFile))
    return failure(HttpsOutcome::ClientCertRefused, "Soubor klientského certifikátu nelze přečíst: " + s.clientCertFile);
  if (!s.clientKeyFile.empty() && !readable(s.clientKeyFile))
    return failure(HttpsOutcome::ClientCertRefused, "Soubor klíče klientského certifikátu nelze přečíst: " + s.clientKeyFile);

  globalInit();
  std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
  if (!easy) return failure(HttpsOutcome::Failed, "Klienta HTTP se nepodařilo vytvořit");
  CURL* h = easy.get();

  const std::string where = s.host + (s.port == 443 ? std::string() : ":" + std::to_string(s.port));
  const std::string url = "https://" + where + std::string(path);

  std::unique_ptr<curl_slist, ListFree> list;
  auto addHeader = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (!next) return false;
    list.release();
    list.reset(next);
    return true;
  };
  bool listOk = true;
  for (const auto& [name, value] : headers) listOk = listOk && addHeader(name + ": " + value);
  // libcurl's own additions that the caller did not ask for.
  listOk = listOk && addHeader("Expect:") && addHeader("Accept:");
  if (!hasContentType) listOk = listOk && addHeader("Content-Type:");
  if (!listOk) return failure(HttpsOutcome::Failed, "Nedostatek paměti pro hlavičky požadavku");

  HttpsResult result;
  Transfer transfer{&result, s.maxResponseBytes};
  TlsTrace trace;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(h, CURLOPT_PROXY, s.proxy.c_str());  // "" also ignores the environment
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connectTimeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(s.transferTimeout.count()));
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);

  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (!s.caFile.empty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, s.caFile.c_str());
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);  // trust that file alone
  }
  if (!s.clientCertFile.empty()) {
    curl_easy_setopt(h, CURLOPT_SSLCERT, s.clientCertFile.c_str());
    curl_easy_setopt(h, CURLOPT_SSLCERTTYPE, "PEM");
    curl_easy_setopt(h, CURLOPT_SSLKEY, (s.clientKeyFile.empty() ? s.clientCertFile : s.clientKeyFile).c_str());
    curl_easy_setopt(h, CURLOPT_SSLKEYTYPE, "PEM");
    if (!s.clientKeyPassword.empty()) curl_easy_setopt(h, CURLOPT_KEYPASSWD, s.clientKeyPassword.c_str());
  }
  // Only to tell a refused client certificate from other broken handshakes;
  // if this libcurl cannot, the refusal is reported as a plain failure.
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, onSslContext);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &trace);

  const CURLcode code = curl_easy_perform(h);
  const std::string detail = errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(code));
  auto fail = [&](HttpsOutcome outcome, const std::string& text) {
    return failure(outcome, text + " (" + detail + ")");
  };

  switch (code) {
    case CURLE_OK: {
      long status = 0;
      curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
      result.status = static_cast<int>(status);
      if (status < 100 || status > 999) {
        result.outcome = HttpsOutcome::BadAnswer;
        result.errorText = "Server " + where + " nevrátil platný stav HTTP";
      } else if (status >= 200 && status <= 299) {
        result.outcome = HttpsOutcome::Answered;
      } else {
        result.outcome = HttpsOutcome::HttpError;
        result.errorText = "Server " + where + " vrátil stav " + std::to_string(status) +
                           (result.statusText.empty() ? "" : " " + result.statusText);
      }
      return result;
    }
    case CURLE_COULDNT_RESOLVE_HOST:
      return fail(HttpsOutcome::Unreachable, "Název serveru " + s.host + " se nepodařilo přeložit");
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return fail(HttpsOutcome::Unreachable, "Nelze se připojit k serveru " + where);
    case CURLE_OPERATION_TIMEDOUT:
      return fail(HttpsOutcome::TimedOut, "Vypršel časový limit spojení se serverem " + where);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return fail(HttpsOutcome::TlsVerifyFailed, "Certifikát serveru " + where + " se nepodařilo ověřit");
    case CURLE_SSL_CERTPROBLEM:
      return fail(HttpsOutcome::ClientCertRefused, "Klientský certifikát nebo jeho klíč nelze načíst");
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:  // the URL is always https: an HTTP/0.9 answer
      return fail(HttpsOutcome::BadAnswer, "Server " + where + " nevrátil platnou odpověď HTTP");
    case CURLE_WRITE_ERROR:
      if (transfer.tooLarge)
        return failure(HttpsOutcome::Failed, "Odpověď serveru " + where + " je delší než " +
                                                 std::to_string(s.maxResponseBytes) + " bajtů");
      break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      if (isCertificateAlert(trace.alertReceived) ||
          (trace.alertReceived == SSL3_AD_HANDSHAKE_FAILURE && trace.certificateRequested))
        return fail(HttpsOutcome::ClientCertRefused, s.clientCertFile.empty()
                                                         ? "Server " + where + " vyžaduje klientský certifikát"
                                                         : "Server " + where + " odmítl klientský certifikát");
      // The server asked for a certificate, got none and dropped the
      // connection without a readable alert.
      if (trace.certificateRequested && s.clientCertFile.empty() && code != CURLE_SSL_CONNECT_ERROR &&
          result.status == 0)
        return fail(HttpsOutcome::ClientCertRefused, "Server " + where + " vyžaduje klientský certifikát");
      break;
    default:
      break;
  }
  return fail(HttpsOutcome::Failed, "Odeslání na server " + where + " se nezdařilo");
}

// ---------------------------------------------------------------------------
// multipart/form-data

std::string buildMultipart(std::string_view boundary, const std::vector<MultipartPart>& parts) {
  if (boundary.empty() || boundary.size() > 70 || hasLineBreak(boundary))
    throw std::invalid_argument("multipart boundary must be 1 to 70 characters on one line");
  const std::string delimiter = "--" + std::string(boundary);
  std::size_t size = delimiter.size() + 2;
  for (const MultipartPart& part : parts) {
    for (const auto& [name, value] : part.headers)
      if (!isToken(name) || hasLineBreak(value))
        throw std::invalid_argument("multipart part header \"" + name + "\" is not a single header line");
    if (part.content.find(delimiter) != std::string::npos)
      throw std::invalid_argument("multipart part content contains the boundary");
    size += delimiter.size() + 2 + part.content.size() + 4;
    for (const auto& [name, value] : part.headers) size += name.size() + value.size() + 4;
  }

  std::string body;
  body.reserve(size);
  for (const MultipartPart& part : parts) {
    body += delimiter;
    body += "\r\n";
    for (const auto& [name, value] : part.headers) {
      body += name;
      body += ": ";
      body += value;
      body += "\r\n";
    }
    body += "\r\n";
    body += part.content;
    body += "\r\n";
  }
  body += delimiter;
  body += "--";
  return body;
}

std::string multipartContentType(std::string_view boundary) {
  return "multipart/form-data; boundary=" + std::string(boundary);
}

std::string formDataDisposition(std::string_view name, std::string_view filename) {
  auto check = [](std::string_view v) {
    if (v.find_first_of(std::string_view("\"\r\n\0", 4)) != std::string_view::npos)
      throw std::invalid_argument("form-data names must not hold quotes or line ends");
  };
  check(name);
  check(filename);
  std::string value = "form-data; name=\"" + std::string(name) + "\"";
  if (!filename.empty()) value += "; filename=\"" + std::string(filename) + "\"";
  return value;
}

}  // namespace host::net
