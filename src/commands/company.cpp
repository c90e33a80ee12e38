/*
 * Answers the company profile and logo commands from two places: the profile row in the database
 * and the logo files in a folder under the host's data folder. The row holds the logo's name, and
 * the folder is worked out anew for each logo command. Profiles are read inside a database read
 * and turned into JSON after it.
 */
#include "commands/company.hpp"

#include <filesystem>

#include "database/db.hpp"
#include "services/masters/logo.hpp"

namespace ferovanta::commands {

namespace fs = std::filesystem;
namespace masters = services::masters;
using json = nlohmann::ordered_json;

namespace {

Result<fs::path> branding_folder(const Call& call) {
    FV_ASSIGN(const std::string dir, call.host.app_data_dir());
    return masters::logo_folder(fs::path(dir));
}

}  // namespace

Result<json> company_get(const Call& call) {
    FV_ASSIGN(const std::optional<masters::CompanyProfile> profile,
              call.args.db().read([](database::Conn& c) { return masters::get_company_profile(c); }));
    if (!profile) return AppError::message("Company profile not found");
    return masters::to_json(*profile);
}

Result<json> company_update(const Call& call) {
    // Validation comes before the database is touched, and what it returns is what gets saved.
    FV_ASSIGN(const masters::CompanyInput input, call.args.record<masters::CompanyInput>("input").validate());
    FV_ASSIGN(const masters::CompanyProfile saved, masters::update_company_profile(call.args.db(), input));
    return masters::to_json(saved);
}

Result<json> company_logo(const Call& call) {
    FV_ASSIGN(const fs::path folder, branding_folder(call));
    FV_ASSIGN(const std::optional<masters::CompanyProfile> profile,
              call.args.db().read([](database::Conn& c) { return masters::get_company_profile(c); }));
    // A missing profile answers null here, as a missing logo does, where company_get makes it an
    // error.
    if (!profile || !profile->logo_path) return json(nullptr);
    // The file work runs without the lock.
    auto url = masters::logo_data_url(folder, *profile->logo_path);
    // A name that gives no data URL also answers null.
    return url ? json(*url) : json(nullptr);
}

Result<json> company_set_logo(const Call& call) {
    FV_ASSIGN(const fs::path folder, branding_folder(call));
    FV_ASSIGN(const std::string name, masters::store_logo(call.args.db(), folder, call.args.bytes("bytes")));
    return json(name);
}

Result<json> company_clear_logo(const Call& call) {
    FV_ASSIGN(const fs::path folder, branding_folder(call));
    masters::remove_logo_files(folder);
    // With the name cleared, company_logo answers null without looking in the folder.
    FV_CHECK(masters::set_logo_path(call.args.db(), std::nullopt));
    return json(nullptr);
}

}  // namespace ferovanta::commands
