// The command table: every command the pages can call, its arguments in reading order, its mode
// and its body. The dispatcher recognises these names and no others.
#include "commands/app.hpp"
#include "commands/backup.hpp"
#include "commands/cloud.hpp"
#include "commands/company.hpp"
#include "commands/expenses.hpp"
#include "commands/exports.hpp"
#include "commands/masters.hpp"
#include "commands/payments.hpp"
#include "commands/print.hpp"
#include "commands/products.hpp"
#include "commands/purchases.hpp"
#include "commands/reports.hpp"
#include "commands/sales.hpp"
#include "commands/settings.hpp"
#include "commands/stock.hpp"
#include "commands/trade.hpp"
#include "commands/update.hpp"
#include "commands/dispatch.hpp"
#include "commands/drive.hpp"

namespace ferovanta::commands {

namespace {

using K = ArgKind;

// The database argument, which a body reaches through `call.args.db()`. Commands that need it list
// it first, and since arguments are read in the listed order it is dealt with before the page's
// own values.
ArgSpec db() { return {"db", K::Db, {}, {}}; }
// The key has to match the string the body asks for, letter for letter: `integer("product_id")` in
// the `stock_ledger` entry pairs with `a.integer("product_id")` in its body. The two empty fields
// are the type name and the reader, which matter to record arguments.
ArgSpec integer(const char* k) { return {k, K::Integer, {}, {}}; }
ArgSpec text(const char* k) { return {k, K::Text, {}, {}}; }
ArgSpec flag(const char* k) { return {k, K::Flag, {}, {}}; }
// The three `opt_` kinds are for arguments a page may leave out. The body must then use the
// matching `opt_` getter, as `sales_cancel` does with `opt_text("reason")`.
ArgSpec opt_integer(const char* k) { return {k, K::OptInteger, {}, {}}; }
ArgSpec opt_text(const char* k) { return {k, K::OptText, {}, {}}; }
ArgSpec opt_flag(const char* k) { return {k, K::OptFlag, {}, {}}; }
ArgSpec bytes(const char* k) { return {k, K::Bytes, {}, {}}; }
// A record argument; `reader` turns its JSON into the typed input the handler takes.
ArgSpec record(const char* k, const char* type, RecordReader reader = {}) {
    // The reader and the body have to agree on the C++ type: `read_sale_input` goes with
    // `args.record<sales::SaleInput>("input")`. The body looks the record up by a string key, so
    // the compiler cannot check that pairing.
    return {k, K::Record, type, std::move(reader)};
}
// For an argument holding several records. `type` names one element and not the list, as in
// "RequirementLine" for `items`.
ArgSpec record_list(const char* k, const char* type, RecordReader reader = {}) {
    return {k, K::RecordList, type, std::move(reader)};
}

// For bodies that return a JSON value. `args` and `h` are taken by value and moved on, so the
// entry owns its own copies.
CommandSpec sync(const char* name, std::vector<ArgSpec> args, Handler h) {
    return {name, std::move(args), Mode::Sync, false, std::move(h)};
}
// Same shape as `sync`, differing in the mode alone. Below it marks the Drive and cloud transfers,
// most trade calls, the two print jobs and the update check, while `drive_status` and
// `cloud_status` stay `sync`.
CommandSpec task(const char* name, std::vector<ArgSpec> args, Handler h) {
    return {name, std::move(args), Mode::Task, false, std::move(h)};
}
// A command whose body writes its reply's JSON text itself (the long lists); it has no value handler.
CommandSpec sync_written(const char* name, std::vector<ArgSpec> args, WrittenHandler h) {
    // The value handler is left empty and `written` is filled instead, so an entry built by these
    // helpers carries one body or the other. A function returning `Result<Written>` belongs here,
    // one returning a JSON value in `sync` or `task`.
    CommandSpec c{name, std::move(args), Mode::Sync, false, {}};
    c.written = std::move(h);
    return c;
}
// Takes a finished entry and sets one flag on it, so it can wrap `sync` as well as `task` without
// a further helper for each mode.
CommandSpec from_window(CommandSpec c) {
    c.sender_window = true;
    return c;
}

// The bodies of one master list's commands; a list without a single read leaves `get` empty.
struct MasterHandlers {
    // Filled by position in the braces of each `master` call. All five have the same type, so
    // swapping two, say `update` and `remove`, would still compile and bind the wrong body to a
    // command name.
    Handler list, get, create, update, remove;
};

// The five commands of each master list share their shape.
void master(std::vector<CommandSpec>& t, const char* res, const ArgSpec& input, MasterHandlers h) {
    // For "units" this yields `units_list`, `units_get`, `units_create`, `units_update` and
    // `units_delete`. The copy into a `std::string` is what lets `+` join the prefix and the
    // suffix.
    const std::string r = res;
    // The joined name is a temporary that lives until this statement ends, so `CommandSpec` must
    // keep its own copy of the characters and not the pointer.
    t.push_back(sync((r + "_list").c_str(), {db(), opt_text("search")}, std::move(h.list)));
    // With no single read the command is left out of the table altogether, so its name is not
    // recognised, which is better than registering an entry with an empty body.
    if (h.get) t.push_back(sync((r + "_get").c_str(), {db(), integer("id")}, std::move(h.get)));
    t.push_back(sync((r + "_create").c_str(), {db(), input}, std::move(h.create)));
    // `input` is copied into this entry and the create entry, so both read the record with the
    // same reader. The id comes before the record and is therefore read first.
    t.push_back(sync((r + "_update").c_str(), {db(), integer("id"), input}, std::move(h.update)));
    t.push_back(sync((r + "_delete").c_str(), {db(), integer("id")}, std::move(h.remove)));
}

// Lists the commands group by group. The name and the function are separate arguments that the
// compiler cannot compare; here each name is spelled like its function, and a new entry should
// keep to that so a mix-up shows.
std::vector<CommandSpec> build() {
    std::vector<CommandSpec> t;
    // Matches the 128 entries pushed below, 29 of them from the six `master` calls (six times
    // five, less the missing `tax_rates_get`). Going past it costs one reallocation and breaks
    // nothing.
    t.reserve(128);
    // Application
    t.push_back(sync("greet", {text("name")}, greet));
    t.push_back(sync("db_health", {db()}, db_health));
    t.push_back(sync("app_diagnostics", {db()}, app_diagnostics));
    t.push_back(sync("open_app_folder", {db(), text("folder")}, open_app_folder));
    t.push_back(sync("open_external", {text("url")}, open_external));
    // One of three commands marked with `from_window`; the other two are `print_document` and
    // `print_save_pdf`.
    t.push_back(from_window(sync("window_material", {flag("enabled")}, window_material)));
    t.push_back(sync("app_restart", {}, app_restart));
    // Settings
    t.push_back(sync("get_settings", {db()}, get_settings));
    // `value` is a required text, so a page has to send it even when the setting is being emptied.
    t.push_back(sync("set_setting", {db(), text("key"), text("value")}, set_setting));
    // Master data and company profile
    t.push_back(sync("company_get", {db()}, company_get));
    t.push_back(sync("company_update", {db(), record("input", "CompanyInput", read_company_input)}, company_update));
    t.push_back(sync("company_logo", {db()}, company_logo));
    t.push_back(sync("company_set_logo", {db(), bytes("bytes")}, company_set_logo));
    t.push_back(sync("company_clear_logo", {db()}, company_clear_logo));
    master(t, "units", record("input", "UnitInput", read_unit_input),
           {units_list, units_get, units_create, units_update, units_delete});
    master(t, "categories", record("input", "CategoryInput", read_category_input),
           {categories_list, categories_get, categories_create, categories_update, categories_delete});
    master(t, "brands", record("input", "BrandInput", read_brand_input),
           {brands_list, brands_get, brands_create, brands_update, brands_delete});
    // The empty braces in second place stand for `get`, so tax rates end up with four commands.
    // Dropping them would shift the create, update and delete bodies one place forward.
    master(t, "tax_rates", record("input", "TaxRateInput", read_tax_rate_input),
           {tax_rates_list, {}, tax_rates_create, tax_rates_update, tax_rates_delete});
    master(t, "customers", record("input", "PartyInput", read_party_input),
           {customers_list, customers_get, customers_create, customers_update, customers_delete});
    // Customers and suppliers share `PartyInput` and its reader. Which kind of party is meant is
    // settled by the bodies, so a change to the record or the reader reaches both lists.
    master(t, "suppliers", record("input", "PartyInput", read_party_input),
           {suppliers_list, suppliers_get, suppliers_create, suppliers_update, suppliers_delete});
    // `activeOnly` is the one camel-case key outside the trade group; the others use lower case
    // with underscores. This list returns a JSON value, so it uses `sync` where the other long
    // lists use `sync_written`.
    t.push_back(sync("products_list", {db(), opt_text("search"), opt_integer("limit"), opt_flag("activeOnly")},
                     products_list));
    // The code is text and not an integer, which keeps leading zeros: 0012345 would become 12345
    // as a number.
    t.push_back(sync("products_by_barcode", {db(), text("code")}, products_by_barcode));
    t.push_back(sync("products_get", {db(), integer("id")}, products_get));
    t.push_back(sync("products_create", {db(), record("input", "ProductInput", read_product_input)}, products_create));
    t.push_back(sync("products_update", {db(), integer("id"), record("input", "ProductInput", read_product_input)},
                     products_update));
    t.push_back(sync("products_delete", {db(), integer("id")}, products_delete));
    // Stock
    t.push_back(sync_written("stock_summary", {db(), opt_text("search")}, stock_summary));
    // The product is required and the dates are not; the body passes both dates on as they came.
    t.push_back(sync_written("stock_ledger", {db(), integer("product_id"), opt_text("from"), opt_text("to")}, stock_ledger));
    t.push_back(sync("stock_adjust", {db(), record("input", "StockAdjustInput", read_stock_adjust_input)},
                     stock_adjust));
    // Takes the id of the stock movement to undo, not the id of a product.
    t.push_back(sync("stock_adjust_reverse", {db(), integer("movement_id")}, stock_adjust_reverse));
    t.push_back(sync("stock_rebuild", {db()}, stock_rebuild));
    // Payments, balances and expenses
    t.push_back(sync_written("payments_list", {db(), opt_text("search")}, payments_list));
    // The same filter record and reader serve `export_payment_history`, so a page can send one
    // filter to both the list and its export.
    t.push_back(sync_written("payments_history", {db(), record("filter", "PaymentHistoryFilter", read_payment_history_filter)},
                     payments_history));
    t.push_back(sync("payments_record", {db(), record("input", "PaymentInput", read_payment_input)}, payments_record));
    t.push_back(sync("payments_get", {db(), integer("id")}, payments_get));
    t.push_back(sync("payments_update", {db(), integer("id"), record("input", "PaymentInput", read_payment_input)},
                     payments_update));
    t.push_back(sync("payments_delete", {db(), integer("id")}, payments_delete));
    t.push_back(sync("customer_outstanding", {db(), integer("id")}, customer_outstanding));
    t.push_back(sync("supplier_outstanding", {db(), integer("id")}, supplier_outstanding));
    // Expenses are written out by hand because this list writes its own text, while `master`
    // registers its list through `sync`. There is no `expenses_get` either.
    t.push_back(sync_written("expenses_list", {db(), opt_text("search")}, expenses_list));
    t.push_back(sync("expenses_create", {db(), record("input", "ExpenseInput", read_expense_input)}, expenses_create));
    t.push_back(sync("expenses_update", {db(), integer("id"), record("input", "ExpenseInput", read_expense_input)},
                     expenses_update));
    t.push_back(sync("expenses_delete", {db(), integer("id")}, expenses_delete));
    // Not built with `master`, which would add a `search` argument that this list does not
    // declare.
    t.push_back(sync("expense_categories_list", {db()}, expense_categories_list));
    t.push_back(sync("expense_categories_create",
                     {db(), record("input", "ExpenseCategoryInput", read_expense_category_input)},
                     expense_categories_create));
    t.push_back(sync("expense_categories_update",
                     {db(), integer("id"), record("input", "ExpenseCategoryInput", read_expense_category_input)},
                     expense_categories_update));
    t.push_back(sync("expense_categories_delete", {db(), integer("id")}, expense_categories_delete));
    // Sales vouchers
    t.push_back(sync_written("sales_list", {db(), opt_text("search")}, sales_list));
    t.push_back(sync("sales_get", {db(), integer("id")}, sales_get));
    t.push_back(sync("sales_create", {db(), record("input", "SaleInput", read_sale_input)}, sales_create));
    t.push_back(sync("sales_cancel", {db(), integer("id"), opt_text("reason")}, sales_cancel));
    t.push_back(sync("sales_delete", {db(), integer("id")}, sales_delete));
    // Takes the same record as `sales_create`, so a correction sends the whole voucher input again
    // and not just the changed fields.
    t.push_back(sync("sales_revise", {db(), integer("id"), record("input", "SaleInput", read_sale_input)},
                     sales_revise));
    // Returns have a list and a create command of their own, but no separate get, cancel, delete
    // or revise entry.
    t.push_back(sync_written("sale_returns_list", {db(), opt_text("search")}, sale_returns_list));
    t.push_back(sync("sale_returns_create", {db(), record("input", "SaleInput", read_sale_input)},
                     sale_returns_create));
    // Purchase vouchers
    t.push_back(sync_written("purchases_list", {db(), opt_text("search")}, purchases_list));
    t.push_back(sync("purchases_get", {db(), integer("id")}, purchases_get));
    t.push_back(sync("purchases_create", {db(), record("input", "PurchaseInput", read_purchase_input)},
                     purchases_create));
    t.push_back(sync("purchases_cancel", {db(), integer("id"), opt_text("reason")}, purchases_cancel));
    t.push_back(sync("purchases_delete", {db(), integer("id")}, purchases_delete));
    t.push_back(sync("purchases_revise", {db(), integer("id"), record("input", "PurchaseInput", read_purchase_input)},
                     purchases_revise));
    // As with sale returns, only listing and creating have entries under this prefix.
    t.push_back(sync_written("purchase_returns_list", {db(), opt_text("search")}, purchase_returns_list));
    t.push_back(sync("purchase_returns_create", {db(), record("input", "PurchaseInput", read_purchase_input)},
                     purchase_returns_create));
    // Reports, dashboard and exports
    t.push_back(sync("dashboard_summary", {db(), text("today"), text("month_start"), text("trend_from")},
                     dashboard_summary));
    t.push_back(sync_written("report_sales_register", {db(), opt_text("from"), opt_text("to")}, report_sales_register));
    t.push_back(sync_written("report_purchase_register", {db(), opt_text("from"), opt_text("to")}, report_purchase_register));
    // This and `report_profit` answer with a single summary value, so they use `sync`; the
    // registers, balances and day book are lists and write their text themselves.
    t.push_back(sync("report_gst_summary", {db(), opt_text("from"), opt_text("to")}, report_gst_summary));
    // The two balance reports declare no dates, and their bodies query without any.
    t.push_back(sync_written("report_receivables", {db()}, report_receivables));
    t.push_back(sync_written("report_payables", {db()}, report_payables));
    t.push_back(sync("report_profit", {db(), opt_text("from"), opt_text("to")}, report_profit));
    t.push_back(sync_written("report_daybook", {db(), opt_text("from"), opt_text("to")}, report_daybook));
    t.push_back(sync("export_report", {db(), text("kind"), opt_text("from"), opt_text("to")}, export_report));
    t.push_back(sync("export_payment_history",
                     {db(), record("filter", "PaymentHistoryFilter", read_payment_history_filter)},
                     export_payment_history));
    t.push_back(sync("export_open_folder", {db()}, export_open_folder));
    // Printing
    t.push_back(sync("print_printers", {}, print_printers));
    // `task` builds the entry first and `from_window` then marks it. No `db` is declared here,
    // unlike in `print_save_pdf` below, which also takes a file name.
    t.push_back(from_window(task("print_document", {record("job", "PrintJob", read_print_job)}, print_document)));
    t.push_back(from_window(
        task("print_save_pdf", {db(), record("job", "PrintJob", read_print_job), text("name")}, print_save_pdf)));
    t.push_back(sync("print_open_pdf", {db(), text("path")}, print_open_pdf));
    // Backups
    t.push_back(sync("backup_create", {db(), opt_text("passphrase")}, backup_create));
    t.push_back(sync("backup_list", {db()}, backup_list));
    t.push_back(sync("backup_location", {db()}, backup_location));
    // Declares the same arguments as `backup_restore`, so a page can verify a file and then
    // restore it with an unchanged set of values.
    t.push_back(sync("backup_verify", {db(), text("file"), opt_text("passphrase")}, backup_verify));
    t.push_back(sync("backup_restore", {db(), text("file"), opt_text("passphrase")}, backup_restore));
    t.push_back(sync("drive_status", {}, drive_status));
    t.push_back(task("drive_connect", {}, drive_connect));
    t.push_back(sync("drive_disconnect", {}, drive_disconnect));
    // The Drive commands declare no `db`, whereas `cloud_backup_now` and `cloud_restore` do. A
    // body that starts to need the database must have `db()` added to its entry.
    t.push_back(task("drive_backup_now", {opt_text("passphrase")}, drive_backup_now));
    t.push_back(task("drive_list", {}, drive_list));
    t.push_back(task("drive_restore", {text("file_id"), opt_text("passphrase")}, drive_restore));
    t.push_back(sync("cloud_status", {}, cloud_status));
    t.push_back(task("cloud_backup_now", {db(), opt_text("passphrase")}, cloud_backup_now));
    t.push_back(task("cloud_list", {}, cloud_list));
    t.push_back(task("cloud_restore", {db(), text("backup_id"), opt_text("passphrase")}, cloud_restore));
    // Trade network
    t.push_back(sync("trade_partners", {db()}, trade_partners));
    t.push_back(sync("trade_documents", {db(), text("direction")}, trade_documents));
    // From here on the trade keys are camel case, such as `partnerId` and `documentId`. The
    // spelling is part of the call, so changing it has to happen in the page, the entry and the
    // body together.
    t.push_back(sync("trade_link_supplier", {db(), integer("partnerId"), opt_integer("supplierId")}, trade_link_supplier));
    t.push_back(sync("trade_preview_invoice", {db(), integer("documentId")}, trade_preview_invoice));
    t.push_back(task("trade_sync", {db()}, trade_sync));
    t.push_back(task("trade_lookup", {text("computerId")}, trade_lookup));
    t.push_back(task("trade_request_link", {db(), text("computerId")}, trade_request_link));
    t.push_back(task("trade_respond", {db(), text("remoteLinkId"), text("action")}, trade_respond));
    t.push_back(task("trade_send_requirement",
                     {db(), integer("partnerId"), record_list("items", "RequirementLine", read_requirement_line),
                      opt_text("note")},
                     trade_send_requirement));
    // `today` is sent by the page, as it is for `dashboard_summary`, and is read after the
    // mappings.
    t.push_back(task("trade_post_invoice",
                     {db(), integer("documentId"), record_list("mappings", "CodeMapping", read_code_mapping),
                      text("today")},
                     trade_post_invoice));
    t.push_back(task("trade_decline", {db(), integer("documentId"), opt_text("note")}, trade_decline));
    // Update check
    t.push_back(task("update_status", {db(), opt_flag("force")}, update_status));
    return t;
}

}  // namespace

// The table is built on the first call, and C++ guarantees that this happens once even if several
// threads arrive together. It is const and never resized afterwards, so references to its entries
// stay valid until the program shuts down.
const std::vector<CommandSpec>& command_table() {
    static const std::vector<CommandSpec> table = build();
    return table;
}

}  // namespace ferovanta::commands
