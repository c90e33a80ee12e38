// Shared set-up for the trade tests: books with a partner, inbound documents written as the sync
// writes them, and a relay stand-in that records every request and answers from a script.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "test_support/books.hpp"
#include "trade/relay.hpp"

namespace ferovanta::trade_test {

using json = nlohmann::ordered_json;
using test_support::Books;

// Answers each path from its queue of scripted results (the last one repeats); a path without a
// script answers an empty object. Every request is kept in order.
struct ScriptedRelay {
    struct Sent {
        std::string path;
        json fields;
    };
    std::map<std::string, std::deque<Result<json>>> script;
    std::vector<Sent> sent;

    void answer(const std::string& path, Result<json> reply) { script[path].push_back(std::move(reply)); }

    trade::RelayPost post() {
        return [this](const std::filesystem::path&, std::string_view path, const json& fields) -> Result<json> {
            sent.push_back({std::string(path), fields});
            auto it = script.find(std::string(path));
            if (it == script.end() || it->second.empty()) return json::object();
            Result<json> r = it->second.front();
            if (it->second.size() > 1) it->second.pop_front();
            return r;
        };
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& s : sent) out.push_back(s.path);
        return out;
    }
};

// A partner row as the sync would leave it.
inline std::int64_t add_partner(Books& b, const std::string& org, const std::string& name,
                                const std::string& status = "active", const std::string& link = "L1",
                                const std::string& direction = "supplier") {
    b.exec(fmt::format("INSERT INTO trade_partners (uuid, org_id, name, direction, status, remote_link_id, created_at, "
                       "updated_at) VALUES ('{}', '{}', '{}', '{}', '{}', '{}', 1, 1)",
                       "u-" + org, org, name, direction, status, link));
    return b.count(fmt::format("SELECT id FROM trade_partners WHERE org_id = '{}'", org));
}

inline std::int64_t add_document_text(Books& b, std::int64_t partner, const std::string& payload,
                                      const std::string& remote_id, const std::string& doc_type = "invoice",
                                      const std::string& direction = "inbound", const std::string& status = "pending",
                                      std::int64_t created_at = 1) {
    auto r = b.db->write([&](database::Tx& tx) -> Result<std::int64_t> {
        FV_CHECK(tx.execute("INSERT INTO partner_documents (uuid, partner_id, direction, doc_type, doc_date, "
                            "payload_json, status, remote_id, created_at, updated_at) "
                            "VALUES (lower(hex(randomblob(16))), ?1, ?2, ?3, '2026-05-10', ?4, ?5, ?6, ?7, ?7)",
                            {partner, direction, doc_type, payload, status, remote_id, created_at}));
        return tx.last_insert_rowid();
    });
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().display());
    return r.ok() ? r.value() : -1;
}

// An inbound document with that payload; answers its id.
inline std::int64_t add_document(Books& b, std::int64_t partner, const json& payload, const std::string& remote_id,
                                 const std::string& doc_type = "invoice", const std::string& direction = "inbound",
                                 const std::string& status = "pending", std::int64_t created_at = 1) {
    return add_document_text(b, partner, payload.dump(), remote_id, doc_type, direction, status, created_at);
}

inline json invoice_line(const std::string& code, const std::string& name, std::int64_t qty, std::int64_t rate) {
    return {{"code", code}, {"name", name}, {"qty_milli", qty}, {"rate_paise", rate}};
}

inline json invoice(json items, const std::string& number = "W-1", const std::string& date = "2026-05-10") {
    return {{"v", 1}, {"invoice_no", number}, {"date", date}, {"items", std::move(items)}};
}

inline std::string message_of(const AppError& e) { return e.display(); }

}  // namespace ferovanta::trade_test
