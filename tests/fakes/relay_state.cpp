/*
 * Keeps an in-memory trade network and answers the relay's endpoints from it. A request comes in
 * through handle, which proves the caller by its key, or through act_as, which only looks the
 * caller up; both pass the installation found to serve, which picks the endpoint by its path.
 * Organisations must be added first, then linked, and the link accepted, before a document can be
 * sent; it then stays in the receiver's inbox until that receiver acknowledges it. One mutex
 * guards all of this: the public methods take it, and serve and the lookup helpers rely on it
 * being held.
 */
#include "relay_state.hpp"

namespace ferovanta::fakes {

using json = nlohmann::ordered_json;

namespace {

RelayState::Reply reply(int status, json body) { return {status, std::move(body)}; }
RelayState::Reply refuse(int status, const std::string& error) { return reply(status, json{{"error", error}}); }

// A missing key and a value of another type both read as an empty string, so the endpoints need no
// type checks of their own.
std::string text(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// The pointer goes into the vector, so it holds only until an installation is added or the state
// is reset. Callers use it under the lock.
RelayState::Installation* RelayState::by_id(const std::string& id) {
    for (auto& i : installations_)
        if (i.computer_id == id) return &i;
    return nullptr;
}

RelayState::Installation* RelayState::by_org(const std::string& org) {
    for (auto& i : installations_)
        if (i.org == org) return &i;
    return nullptr;
}

// Direction is ignored: a link from org-1 to org-2 is found for (org-2, org-1) too, so a pair
// shares one link whoever asked.
const RelayState::Link* RelayState::link_between(const std::string& a, const std::string& b) const {
    for (const auto& l : links_)
        if ((l.from_org == a && l.to_org == b) || (l.from_org == b && l.to_org == a)) return &l;
    return nullptr;
}

std::string RelayState::add_installation(const std::string& computer_id, const std::string& name) {
    std::lock_guard lock(mutex_);
    // Adding a known Computer ID again only renames it; its organisation, links and bound key
    // stay.
    if (Installation* known = by_id(computer_id)) {
        known->name = name;
        return known->org;
    }
    // One counter numbers organisations, links and documents alike: after two installations, org-1
    // and org-2, the first link is link-3.
    const std::string org = "org-" + std::to_string(next_++);
    installations_.push_back({computer_id, name, org, std::nullopt});
    return org;
}

void RelayState::reset() {
    std::lock_guard lock(mutex_);
    installations_.clear();
    links_.clear();
    documents_.clear();
    acks_ = json::array();
    next_ = 1;
}

RelayState::Reply RelayState::handle(const std::string& path, const std::string& body) {
    std::lock_guard lock(mutex_);
    // With exceptions off, malformed text parses to a discarded value, which is not an object and
    // so gets the 400 below.
    const json fields = json::parse(body, nullptr, false);
    if (!fields.is_object()) return refuse(400, "The request is not a JSON object");
    const std::string id = text(fields, "installation_id");
    const std::string key = text(fields, "installation_key");
    Installation* me = by_id(id);
    // The length is checked before the key is bound, so a malformed first key cannot become the
    // installation's key.
    if (me == nullptr || key.size() != 64) return refuse(401, "This installation is not known to the trade network");
    // The first request binds the installation's key; later ones must carry the same.
    if (!me->key) me->key = key;
    if (*me->key != key) return refuse(401, "This installation is not known to the trade network");
    return serve(*me, path, fields);
}

RelayState::Reply RelayState::act_as(const std::string& computer_id, const std::string& path, const json& fields) {
    std::lock_guard lock(mutex_);
    // No key is compared or bound here, so the installation's own first request can still bind one
    // afterwards.
    Installation* me = by_id(computer_id);
    if (me == nullptr) return refuse(404, "No such installation");
    return serve(*me, path, fields);
}

// Runs with the mutex already held. It must not call the public methods, which would lock the same
// non-recursive mutex again.
RelayState::Reply RelayState::serve(const Installation& me, const std::string& path, const json& f) {
    if (path == "/lookup") {
        Installation* other = by_id(text(f, "computer_id"));
        if (other == nullptr) return reply(200, json::object());
        const Link* l = link_between(me.org, other->org);
        return reply(200, json{{"org", other->org}, {"name", other->name}, {"link_status", l ? json(l->status) : json(nullptr)}});
    }
    if (path == "/link") {
        const std::string to = text(f, "partner_org");
        if (by_org(to) == nullptr || to == me.org) return refuse(404, "No such organisation on the trade network");
        // Asking again, from either side, returns the existing link with its present status, even
        // "blocked", instead of adding a second one.
        const Link* l = link_between(me.org, to);
        if (l == nullptr) {
            links_.push_back({"link-" + std::to_string(next_++), me.org, to, "pending"});
            // Taken after the push_back, which may move the vector's elements.
            l = &links_.back();
        }
        // The one who asks is supplied by the one asked.
        return reply(200, json{{"id", l->id}, {"status", l->status}, {"we_supply", l->to_org == me.org}});
    }
    if (path == "/link/respond") {
        for (auto& l : links_) {
            if (l.id != text(f, "link_id")) continue;
            // The asker cannot accept its own request; only the receiving end gets past this.
            if (l.to_org != me.org) return refuse(403, "Only the organisation asked can answer this link");
            const std::string action = text(f, "action");
            if (action == "accept") l.status = "active";
            else if (action == "decline") l.status = "blocked";
            else return refuse(400, "Unknown action");
            return reply(200, json{{"status", l.status}});
        }
        return refuse(404, "Link not found");
    }
    if (path == "/links") {
        json items = json::array();
        for (const auto& l : links_) {
            if (l.from_org != me.org && l.to_org != me.org) continue;
            // The partner is whichever end is not the caller, so both sides list the same link
            // with opposite we_supply values.
            const std::string partner = l.from_org == me.org ? l.to_org : l.from_org;
            const Installation* p = by_org(partner);
            items.push_back({{"id", l.id},
                             {"partner_org", partner},
                             {"partner_name", p ? p->name : ""},
                             {"status", l.status},
                             {"we_supply", l.to_org == me.org}});
        }
        return reply(200, json{{"items", items}});
    }
    if (path == "/inbox") {
        json items = json::array();
        for (const auto& d : documents_) {
            if (d.to_org != me.org) continue;
            bool acked = false;
            // An acknowledgement counts only from the receiving organisation, and whatever its
            // status says, it takes the document out of the inbox.
            for (const auto& a : acks_) acked = acked || (a["doc_id"] == d.id && a["by"] == me.org);
            if (acked) continue;
            items.push_back({{"id", d.id},
                             {"link_id", d.link_id},
                             {"doc_type", d.doc_type},
                             {"remote_ref", d.remote_ref ? json(*d.remote_ref) : json(nullptr)},
                             {"payload", d.payload}});
        }
        return reply(200, json{{"items", items}});
    }
    if (path == "/send") {
        for (const auto& l : links_) {
            if (l.id != text(f, "link_id")) continue;
            // An outsider gets the same 404 as for an unknown link.
            if (l.from_org != me.org && l.to_org != me.org) break;
            if (l.status != "active") return refuse(409, "That link is not active");
            const std::string doc_id = "doc-" + std::to_string(next_++);
            std::optional<std::string> ref;
            if (f.contains("remote_ref") && f["remote_ref"].is_string()) ref = f["remote_ref"].get<std::string>();
            // The values follow the field order of Document, where to_org comes before from_org;
            // the receiver is the link's other end.
            documents_.push_back({doc_id, l.id, l.from_org == me.org ? l.to_org : l.from_org, me.org,
                                  text(f, "doc_type"), text(f, "payload"), text(f, "client_uuid"), ref});
            return reply(200, json{{"id", doc_id}});
        }
        return refuse(404, "Link not found");
    }
    if (path == "/ack") {
        // Each acknowledgement is appended as it comes, repeats included, so state shows them in
        // order of arrival.
        acks_.push_back({{"by", me.org},
                         {"doc_id", text(f, "doc_id")},
                         {"status", text(f, "status")},
                         {"note", f.contains("note") ? f["note"] : json(nullptr)}});
        return reply(200, json{{"ok", true}});
    }
    return refuse(404, "Not found");
}

// Builds copies under the lock, so the reply is one consistent snapshot. Bound keys are not part
// of it.
json RelayState::state() const {
    std::lock_guard lock(mutex_);
    json inst = json::array();
    for (const auto& i : installations_) inst.push_back({{"computer_id", i.computer_id}, {"name", i.name}, {"org", i.org}});
    json links = json::array();
    for (const auto& l : links_)
        links.push_back({{"id", l.id}, {"from_org", l.from_org}, {"to_org", l.to_org}, {"status", l.status}});
    json docs = json::array();
    for (const auto& d : documents_)
        docs.push_back({{"id", d.id},
                        {"link_id", d.link_id},
                        {"from_org", d.from_org},
                        {"to_org", d.to_org},
                        {"doc_type", d.doc_type},
                        {"client_uuid", d.client_uuid},
                        {"payload", d.payload}});
    return {{"installations", inst}, {"links", links}, {"documents", docs}, {"acks", acks_}};
}

}  // namespace ferovanta::fakes
