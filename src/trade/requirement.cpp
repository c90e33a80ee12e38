// Sending a requirement to a linked wholesaler.
#include "trade/network.hpp"

#include <fmt/format.h>

#include "database/uuid.hpp"
#include "services/limits.hpp"
#include "services/validation.hpp"
#include "trade/store.hpp"
#include "util/time.hpp"

namespace ferovanta::trade {

using json = nlohmann::ordered_json;

// Checks the input, reads the partner, sends, and only then stores. A failed check or a refusal by
// the relay returns before the write, so it leaves no local document.
Status send_requirement(const RelayPost& relay, const std::filesystem::path& data_dir, database::Db& db,
                        std::int64_t partner_id, const std::vector<RequirementLine>& lines,
                        const std::optional<std::string>& note) {
    if (lines.empty()) return AppError::message("Add at least one item to the requirement");
    // The texts go into the books and to the wholesaler as they are: held to the caps of the
    // product fields they come from, before anything is locked or sent.
    namespace cap = services::limits::text;
    using services::validation::ensure_fits;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = fmt::format("Line {}: ", i + 1);
        FV_CHECK(ensure_fits(line + "name", lines[i].name, cap::kProductName));
        FV_CHECK(ensure_fits(line + "code", lines[i].code, cap::kSku));
        FV_CHECK(ensure_fits(line + "unit", lines[i].unit, cap::kUnitSymbol));
    }
    FV_CHECK(ensure_fits("Note", note, cap::kRequirementNote));
    // The read ends before the relay is called, so the database is not held while the network is
    // waited on.
    FV_ASSIGN(const auto partner, db.read([&](database::Conn& c) { return partner_by_id(c, partner_id); }));
    if (!partner) return AppError::message("Partner not found");
    if (partner->status != "active") return AppError::message("That partner has not accepted the link yet.");
    // Made before sending, because the relay and the local row carry the same identifier.
    FV_ASSIGN(const std::string client_uuid, database::new_uuid_v4());
    const std::string payload = requirement_payload_text(lines, note);
    // Only success or failure matters here; the reply's JSON is dropped.
    FV_CHECK(relay(data_dir, "/send",
                   json{{"link_id", partner->remote_link_id},
                        {"doc_type", "requirement"},
                        {"client_uuid", client_uuid},
                        {"payload", payload}}));
    return db.write([&](database::Tx& tx) -> Status {
        const std::int64_t now = unix_now_millis();
        // Stored as 'approved', so it does not sort among the pending documents that
        // list_documents puts first. The date is the UTC day of the same instant that fills
        // created_at and updated_at.
        FV_CHECK(tx.execute("INSERT INTO partner_documents (uuid, partner_id, direction, doc_type, doc_date, "
                            "payload_json, status, created_at, updated_at) "
                            "VALUES (?1, ?2, 'outbound', 'requirement', ?3, ?4, 'approved', ?5, ?5) "
                            "ON CONFLICT(uuid) DO NOTHING",
                            {client_uuid, partner_id, utc_date_of_millis(now), payload, now}));
        return {};
    });
}

}  // namespace ferovanta::trade
