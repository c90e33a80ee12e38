#include "platform/printers.hpp"

#include <cups/cups.h>
#include <glib.h>

#include <algorithm>
#include <memory>

namespace ferovanta::platform {

std::vector<PrinterInfo> arrange_printers(const std::vector<std::string>& names,
                                          const std::optional<std::string>& default_name) {
    struct Entry {
        PrinterInfo info;
        std::string key;
    };
    std::vector<Entry> entries;
    entries.reserve(names.size());
    for (const std::string& name : names) {
        if (name.empty() || !g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) continue;
        // GLib's lower-casing is Unicode's full mapping (one character may become two).
        std::unique_ptr<gchar, decltype(&g_free)> lower(
            g_utf8_strdown(name.data(), static_cast<gssize>(name.size())), g_free);
        entries.push_back({{name, default_name && *default_name == name}, lower ? lower.get() : name});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.info.is_default != b.info.is_default) return a.info.is_default;
        // std::string compares as unsigned bytes, a prefix first.
        return a.key < b.key;
    });
    std::vector<PrinterInfo> out;
    out.reserve(entries.size());
    for (auto& e : entries) out.push_back(std::move(e.info));
    return out;
}

Result<std::vector<PrinterInfo>> list_printers() {
    // Read CUPS_SERVER afresh: CUPS keeps the first server it saw for the thread otherwise.
    cupsSetServer(nullptr);
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    if (count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
        const char* text = cupsLastErrorString();
        return AppError::message(text != nullptr ? text : "The print spooler could not be reached.");
    }
    std::vector<std::string> names;
    std::optional<std::string> default_name;
    for (int i = 0; i < count; ++i) {
        const cups_dest_t& d = dests[i];
        if (d.name == nullptr) continue;
        if (d.is_default) default_name = d.name;
        // An instance ("name/instance") is a saved set of options, not a printer.
        if (d.instance != nullptr) continue;
        names.emplace_back(d.name);
    }
    cupsFreeDests(count, dests);
    return arrange_printers(names, default_name);
}

}  // namespace ferovanta::platform
