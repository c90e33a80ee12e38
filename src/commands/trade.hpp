// The trade network's commands: partners and documents, links, the sync, invoice review and
// posting, and requirements.
#pragma once

#include "commands/dispatch.hpp"
#include "trade/payload.hpp"

namespace ferovanta::commands {

// Record readers of the `mappings` and `items` lists.
using trade::read_code_mapping;
using trade::read_requirement_line;

Result<nlohmann::ordered_json> trade_partners(const Call& call);
Result<nlohmann::ordered_json> trade_documents(const Call& call);
Result<nlohmann::ordered_json> trade_link_supplier(const Call& call);
Result<nlohmann::ordered_json> trade_preview_invoice(const Call& call);
Result<nlohmann::ordered_json> trade_sync(const Call& call);
Result<nlohmann::ordered_json> trade_lookup(const Call& call);
Result<nlohmann::ordered_json> trade_request_link(const Call& call);
Result<nlohmann::ordered_json> trade_respond(const Call& call);
Result<nlohmann::ordered_json> trade_send_requirement(const Call& call);
Result<nlohmann::ordered_json> trade_post_invoice(const Call& call);
Result<nlohmann::ordered_json> trade_decline(const Call& call);

}  // namespace ferovanta::commands
