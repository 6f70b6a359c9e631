/*
 * Reloads a view's page each time its web process ends, until the ends come too often, and then
 * shows a fixed message. The signal handler asks the view's ReloadBudget, which keeps the times of
 * recent ends. Once the budget is exhausted it stays so, and later ends are ignored.
 */
#include "runtime/page_recovery.h"

#include <glib.h>

#include <memory>
#include <string>

#include "runtime/gobject.h"

namespace vorntext::runtime {

bool ReloadBudget::allow_reload(Clock::time_point now) {
    if (exhausted_) return false;
    while (!ends_.empty() && now - ends_.front() > period_) ends_.pop_front();
    ends_.push_back(now);
    // With three reloads allowed in 120 seconds, the fourth end inside that time exhausts the
    // budget.
    if (ends_.size() > max_reloads_) exhausted_ = true;
    return !exhausted_;
}

namespace {

std::string given_up_page() {
    // The text holds apostrophes and goes into markup, so it is escaped first.
    GCharPtr escaped(g_markup_escape_text(page_given_up_text, -1));
    return std::string(
               "<!doctype html><html><head><meta charset=\"utf-8\"><title>VornText</title></head>"
               "<body style=\"margin:0;height:100vh;display:flex;align-items:center;justify-content:center;"
               "background:#16161c;color:#f2f2f5;font:16px sans-serif\">"
               "<p role=\"alert\" style=\"max-width:32em;padding:24px;line-height:1.5\">") +
           escaped.get() + "</p></body></html>";
}

void web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason /*reason*/,
                            gpointer data) {
    auto* budget = static_cast<ReloadBudget*>(data);
    // The message page has a web process too; when that one ends, nothing is loaded again.
    if (budget->exhausted()) return;
    if (budget->allow_reload(ReloadBudget::Clock::now())) {
        webkit_web_view_reload(view);
        return;
    }
    // The message is a document of the page's own address, so that it stays inside the origin
    // the window allows; it carries no script and never reaches the bridge.
    const char* uri = webkit_web_view_get_uri(view);
    webkit_web_view_load_alternate_html(view, given_up_page().c_str(), uri != nullptr ? uri : "", nullptr);
}

void free_budget(gpointer data) { std::unique_ptr<ReloadBudget> owned(static_cast<ReloadBudget*>(data)); }

}  // namespace

void recover_web_process(WebKitWebView* view) {
    auto budget = std::make_unique<ReloadBudget>(page_reloads_allowed, page_reload_period);
    // The view owns the budget and frees it through free_budget; the signal only borrows the
    // pointer, hence the release.
    g_object_set_data_full(G_OBJECT(view), "vorntext-reload-budget", budget.get(), free_budget);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(web_process_terminated), budget.release());
}

}  // namespace vorntext::runtime
