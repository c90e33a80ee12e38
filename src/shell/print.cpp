// Prints the window's page through WebKit on the main thread, to a printer or to a PDF file, with
// no dialog. The outcome goes back to the waiting command through its one-shot sender.
#include <glib/gi18n.h>

#include "logging/log.hpp"
#include "shell/shell.hpp"

namespace ferovanta::shell {

namespace {

struct PrintCall {
    Shell* shell;
    printing::PrintPlan plan;
    std::optional<std::string> pdf_path;
    std::shared_ptr<printing::OutcomeSender> sender;
};

void on_failed(WebKitPrintOperation* /*op*/, GError* error, gpointer data) {
    auto* call = static_cast<PrintCall*>(data);
    // The error's text is translated: the code says what happened.
    printing::Failure failure = printing::Failure::PrintFailed;
    if (call->pdf_path)
        failure = printing::Failure::PdfFailed;
    else if (g_error_matches(error, WEBKIT_PRINT_ERROR, WEBKIT_PRINT_ERROR_PRINTER_NOT_FOUND))
        failure = printing::Failure::PrinterNotFound;
    logging::warn("app", "printing failed: {}", error != nullptr ? error->message : "");
    call->sender->send(printing::PrintError::failed(printing::failure_text(failure)));
}

// "finished" follows "failed" as well; whichever sends first is the outcome.
void on_finished(WebKitPrintOperation* op, gpointer data) {
    static_cast<PrintCall*>(data)->sender->send(std::nullopt);
    g_object_unref(op);
}

GtkPrintSettings* settings_for(const PrintCall& call) {
    const printing::PrintPlan& p = call.plan;
    GtkPrintSettings* s = gtk_print_settings_new();
    gtk_print_settings_set_orientation(s, GTK_PAGE_ORIENTATION_PORTRAIT);
    gtk_print_settings_set_scale(s, p.scale * 100.0);
    gtk_print_settings_set_n_copies(s, p.copies);
    gtk_print_settings_set_number_up(s, p.pages_per_side);
    gtk_print_settings_set_use_color(s, p.colour ? TRUE : FALSE);
    if (call.pdf_path) {
        // GTK names its file printer in the user's language.
        gtk_print_settings_set_printer(s, dgettext("gtk30", "Print to File"));
        gtk_print_settings_set(s, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        gchar* uri = g_filename_to_uri(call.pdf_path->c_str(), nullptr, nullptr);
        if (uri != nullptr) gtk_print_settings_set(s, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
        g_free(uri);
    } else if (p.printer) {
        gtk_print_settings_set_printer(s, p.printer->c_str());
    }
    return s;
}

GtkPageSetup* page_setup_for(const printing::PrintPlan& p) {
    GtkPageSetup* setup = gtk_page_setup_new();
    GtkPaperSize* paper = gtk_paper_size_new_custom("ferovanta", "Ferovanta", p.width_mm, p.height_mm, GTK_UNIT_MM);
    gtk_page_setup_set_paper_size(setup, paper);
    gtk_paper_size_free(paper);
    gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
    gtk_page_setup_set_top_margin(setup, p.margin_top_mm, GTK_UNIT_MM);
    gtk_page_setup_set_bottom_margin(setup, p.margin_bottom_mm, GTK_UNIT_MM);
    gtk_page_setup_set_left_margin(setup, p.margin_left_mm, GTK_UNIT_MM);
    gtk_page_setup_set_right_margin(setup, p.margin_right_mm, GTK_UNIT_MM);
    return setup;
}

gboolean start_print(gpointer data) {
    std::unique_ptr<PrintCall> call(static_cast<PrintCall*>(data));
    WebKitWebView* view = call->shell->view();
    if (view == nullptr) {
        call->sender->send(printing::PrintError::failed("The window has closed."));
        return G_SOURCE_REMOVE;
    }
    WebKitPrintOperation* op = webkit_print_operation_new(view);
    GtkPrintSettings* settings = settings_for(*call);
    GtkPageSetup* setup = page_setup_for(call->plan);
    webkit_print_operation_set_print_settings(op, settings);
    webkit_print_operation_set_page_setup(op, setup);
    g_object_unref(settings);
    g_object_unref(setup);
    // The call's data lives as long as the operation: an operation that ends without either
    // signal lets go of the sender, which the command sees as abandoned.
    PrintCall* held = call.release();
    g_signal_connect(op, "failed", G_CALLBACK(on_failed), held);
    g_signal_connect_data(op, "finished", G_CALLBACK(on_finished), held,
                          [](gpointer d, GClosure*) { delete static_cast<PrintCall*>(d); }, GConnectFlags(0));
    webkit_print_operation_print(op);
    return G_SOURCE_REMOVE;
}

}  // namespace

Result<void> ShellHost::print_page(std::string_view window, const printing::PrintPlan& plan,
                                   std::optional<std::string> pdf_path,
                                   std::shared_ptr<printing::OutcomeSender> sender) {
    if (window != shell_.label()) return AppError::message("That window has no page to print.");
    auto* call = new PrintCall{&shell_, plan, std::move(pdf_path), std::move(sender)};
    g_main_context_invoke(nullptr, start_print, call);
    return {};
}

}  // namespace ferovanta::shell
