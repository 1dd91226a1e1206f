#include "host/session/errors.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <new>
#include <string_view>
#include <vector>

#include "host/db/error.h"

namespace host {

namespace {

std::string lower(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// Namespaces of the program and of the libraries it uses; the host's name of
// a procedure leaves them out. A class nested in one of them keeps its name.
std::vector<std::string>& programNamespaces() {
  static std::vector<std::string> names = {
      "host",   "db",     "ui",       "session", "framework", "frame",          "platform", "schema",
      "net",    "app",    "joborder", "info",    "create",    "items",          "reports",  "prism",
      "extract", "veact", "import",   "discount", "timeattendance", "detail", "std", "testing",
  };
  return names;
}

bool isNamespace(std::string_view part) {
  if (part.empty()) return true;
  if (part == "{anonymous}" || part == "(anonymous namespace)") return true;
  const auto& names = programNamespaces();
  return std::find(names.begin(), names.end(), lower(part)) != names.end();
}

// Drops template arguments: "basic_string<char, ...>" -> "basic_string".
std::string withoutTemplateArgs(std::string_view s) {
  std::string out;
  int depth = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // "operator<" and friends keep their angle brackets.
    if (depth == 0 && (c == '<' || c == '>') && out.size() >= 8 &&
        std::string_view(out).substr(out.size() - 8) == "operator") {
      out += c;
      continue;
    }
    if (c == '<') {
      ++depth;
    } else if (c == '>') {
      if (depth > 0) --depth;
    } else if (depth == 0) {
      out += c;
    }
  }
  return out;
}

// The qualified name of the function in a g++ function signature: the text
// before its parameter list, without the return type.
std::string qualifiedName(std::string_view sig) {
  // "... [with T = int]" of template instances.
  if (auto with = sig.find(" [with "); with != std::string_view::npos) sig = sig.substr(0, with);

  // The parameter list: the first '(' outside angle brackets and outside the
  // name "(anonymous namespace)", not the one of "operator()".
  int depth = 0;
  std::size_t open = std::string_view::npos;
  for (std::size_t i = 0; i < sig.size(); ++i) {
    char c = sig[i];
    if (c == '<') {
      ++depth;
    } else if (c == '>') {
      if (depth > 0) --depth;
    } else if (c == '(' && depth == 0) {
      if (sig.substr(i).starts_with("(anonymous namespace)")) {
        i += std::string_view("(anonymous namespace)").size() - 1;
        continue;
      }
      if (i >= 8 && sig.substr(i - 8, 8) == "operator" && sig.substr(i).starts_with("()")) {
        ++i;
        continue;
      }
      open = i;
      break;
    }
  }
  std::string_view head = open == std::string_view::npos ? sig : sig.substr(0, open);

  // The return type stands before the last blank outside angle brackets.
  depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < head.size(); ++i) {
    char c = head[i];
    if (c == '<') {
      ++depth;
    } else if (c == '>') {
      if (depth > 0) --depth;
    } else if (c == ' ' && depth == 0) {
      // "operator new", "(anonymous namespace)" keep their blanks.
      if (head.substr(0, i).ends_with("operator")) continue;
      if (head.substr(0, i).ends_with("(anonymous")) continue;
      start = i + 1;
    }
  }
  return withoutTemplateArgs(head.substr(start));
}

std::vector<std::string> splitScopes(std::string_view name) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (true) {
    auto next = name.find("::", pos);
    parts.emplace_back(name.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos));
    if (next == std::string_view::npos) break;
    pos = next + 2;
  }
  // A leading "::" leaves an empty first part.
  parts.erase(std::remove(parts.begin(), parts.end(), std::string()), parts.end());
  return parts;
}

ErrorInfo withSite(ErrorInfo e, const std::source_location& where) {
  if (e.procedure.empty()) {
    e.procedure = procedureName(where);
    e.line = static_cast<int>(where.line());
  }
  return e;
}

}  // namespace

void addProgramNamespace(std::string name) {
  auto& names = programNamespaces();
  name = lower(name);
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
}

void refuse(db::Value userValue, std::source_location where) {
  ErrorInfo e;
  e.number = kRefusal;
  e.message = userValue.isText() && !userValue.text().empty() ? userValue.text() : std::string(kRefusalMessage);
  e.procedure = procedureName(where);
  e.line = static_cast<int>(where.line());
  e.userValue = std::move(userValue);
  throw HostError(std::move(e));
}

void raise(int number, const std::string& message, std::source_location where) {
  ErrorInfo e;
  e.number = number;
  e.message = message;
  e.procedure = procedureName(where);
  e.line = static_cast<int>(where.line());
  throw HostError(std::move(e));
}

ErrorInfo caught(std::exception_ptr ep, std::source_location trap) {
  ErrorInfo e;
  if (!ep) {
    e.number = kInternalError;
    e.message = "No error was caught";
    return withSite(std::move(e), trap);
  }
  try {
    std::rethrow_exception(ep);
  } catch (const HostError& h) {
    return withSite(h.info(), trap);
  } catch (const db::Error& d) {
    e.number = d.number();
    e.message = d.what();
  } catch (const std::bad_alloc&) {
    e.number = kOutOfMemory;
    e.message = "There is not enough memory to complete this operation";
  } catch (const std::exception& x) {
    e.number = kInternalError;
    e.message = std::string("Internal failure: ") + x.what();
  } catch (...) {
    e.number = kInternalError;
    e.message = "Internal failure of an unknown kind";
  }
  return withSite(std::move(e), trap);
}

std::string procedureName(const std::source_location& where) {
  const char* fn = where.function_name();
  if (!fn || !*fn) return {};
  auto parts = splitScopes(qualifiedName(fn));
  // Leading namespaces are not part of the host's name.
  std::size_t first = 0;
  while (first + 1 < parts.size() && isNamespace(parts[first])) ++first;
  parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(first));
  if (parts.empty()) return {};
  if (parts.size() == 1) return parts[0];
  // Class.method, as the host names methods; constructor and destructor are
  // the host's Init and Destroy events.
  const std::string& cls = parts[parts.size() - 2];
  std::string method = parts.back();
  if (method == cls) method = "init";
  else if (method == "~" + cls) method = "destroy";
  return cls + "." + method;
}

std::string conflictText(const ErrorInfo& e) {
  std::string t = "Konflikt:";
  t += kCrLf;
  t += "P: " + e.procedure;
  t += kCrLf;
  t += "L: " + std::to_string(e.line);
  t += kCrLf;
  t += "E: " + std::to_string(e.number) + " - " + e.message;
  return t;
}

}  // namespace host
