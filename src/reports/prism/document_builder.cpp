#include "reports/prism/document_builder.h"

#include "frame/report_job.h"

namespace reports::prism {

struct DmsExtractBuilder::Walk {};

std::string value2string(const db::Value&) { return {}; }
std::string uprav_telefon(std::string_view phone) { return std::string(phone); }

DmsExtractBuilder::DmsExtractBuilder(frame::ReportJob& job, DmsExtractState& state) : job_(job), state_(state) {}
DmsExtractBuilder::~DmsExtractBuilder() = default;

bool DmsExtractBuilder::buildDocument() { return false; }
std::optional<std::string> DmsExtractBuilder::valueOf(std::int64_t) { return std::nullopt; }
std::optional<std::string> DmsExtractBuilder::ex_dej_typ_faktury(std::string_view) { return std::nullopt; }
std::optional<std::string> DmsExtractBuilder::ex_dej_text_zakazky(std::string_view) { return std::nullopt; }
std::optional<std::string> DmsExtractBuilder::ex_operace_je_hlavni(std::string_view) { return std::nullopt; }
bool DmsExtractBuilder::ex_napln_objekt(std::string_view, const db::Value&) { return false; }

}  // namespace reports::prism
