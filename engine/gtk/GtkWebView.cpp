// One of the GTK module's sources: includes GTK and WebKitGTK.
#include "engine/gtk/GtkWebView.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace tolvani::engine {

// Runs a web page in its own window and turns what happens there into one of two endings.
// Navigations and script messages that carry a result word lead to Finish, which hides the window,
// starts an asynchronous data clear and calls finished once that completes. The close button, a
// window delete and a dead page process lead to HandleClose, which calls closed at once. Whichever
// ending comes first sets ending_ and blocks the other. ClearState can outlive the view, and its
// owner pointer tells the clear's callback whether there is still a view to notify.
struct GtkWebView::ClearState {
    GtkWebView* owner;  // null once the view is gone
    // A counted reference, released by the clear's callback, so the context survives the view
    // until the clear is done.
    WebKitWebContext* context;
    std::string message;
};

namespace {

std::string SchemeOf(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos) return {};
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme) c = static_cast<char>(g_ascii_tolower(c));
    return scheme;
}

// "tolvani://sucess", "tolvani://sucess/" and "tolvani:sucess" all carry "sucess".
std::string MessageOf(const std::string& url) {
    std::string rest = url.substr(url.find(':') + 1);
    while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
    const auto end = rest.find_first_of("/?#");
    if (end != std::string::npos) rest.erase(end);
    return rest;
}

// Ties the window to the game's X11 window so the window manager stacks it above. It does nothing
// for parent 0 or on a display that is not X11, and the window must be realized already, because
// it has no GdkWindow before that.
void KeepAbove(GtkWidget* window, unsigned long parent) {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gtk_widget_get_display(window);
    if (parent == 0 || !GDK_IS_X11_DISPLAY(display)) return;
    if (GdkWindow* game = gdk_x11_window_foreign_new_for_display(display, parent)) {
        gdk_window_set_transient_for(gtk_widget_get_window(window), game);
        g_object_unref(game);
    }
#endif
}

// The exact, case-sensitive words the page may send; the spelling "sucess" is part of that
// contract.
bool IsResultMessage(const std::string& message) {
    return message == "sucess" || message == "failed" || message == "cancel";
}

}  // namespace

bool GtkWebView::IsWebAddress(const std::string& url) {
    const std::string scheme = SchemeOf(url);
    return (scheme == "http" || scheme == "https") && url.size() > scheme.size() + 3;
}

GtkWebView::GtkWebView(const std::string& url, ScreenArea area, Callbacks callbacks) : callbacks_(std::move(callbacks)) {
    // An ephemeral context keeps cookies, storage and cache in memory only, and this view's alone.
    context_ = webkit_web_context_new_ephemeral();
    scripts_ = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(scripts_, kMessageHandler);
    // The detail after "::" must equal kMessageHandler, or posted messages never arrive here.
    g_signal_connect(scripts_, "script-message-received::tolvani",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
                         JSCValue* value = webkit_javascript_result_get_js_value(result);
                         std::string text;
                         // A posted value that is not a string leaves the text empty, which
                         // HandleScriptMessage treats as an unknown message.
                         if (jsc_value_is_string(value)) {
                             char* chars = jsc_value_to_string(value);
                             text = chars ? chars : "";
                             g_free(chars);
                         }
                         static_cast<GtkWebView*>(self)->HandleScriptMessage(text);
                     }),
                     this);

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                         scripts_, nullptr));
    // Takes a reference of our own besides the container's, so view_ stays valid after the window
    // is destroyed and until the destructor releases it.
    g_object_ref_sink(view_);
    g_signal_connect(view_, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer self) -> gboolean {
                         // FALSE leaves responses to WebKit's default handling; only navigations
                         // and new windows are judged here.
                         if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
                         WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
                             WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                         const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                         // Refusal is the default: HandleNavigation only ever sets this to true.
                         bool allow = false;
                         static_cast<GtkWebView*>(self)->HandleNavigation(uri ? uri : "", allow);
                         // A page may ask for a new window; it opens in this view instead.
                         if (allow && type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                             // This load raises its own navigation decision, so the address passes
                             // through HandleNavigation once more.
                             webkit_web_view_load_uri(static_cast<GtkWebView*>(self)->view_, uri);
                             allow = false;
                         }
                         if (allow)
                             webkit_policy_decision_use(decision);
                         else
                             webkit_policy_decision_ignore(decision);
                         return TRUE;
                     }),
                     this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                         static_cast<GtkWebView*>(self)->HandleLoadChanged(event);
                     }),
                     this);
    g_signal_connect(view_, "notify::title", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                         auto* view = static_cast<GtkWebView*>(self);
                         const char* title = webkit_web_view_get_title(view->view_);
                         gtk_label_set_text(GTK_LABEL(view->title_), title ? title : "");
                     }),
                     this);
    // Connected after the default handler, so HandleDraw runs once the view has drawn itself.
    g_signal_connect_after(view_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer self) -> gboolean {
                               static_cast<GtkWebView*>(self)->HandleDraw();
                               return FALSE;
                           }),
                           this);
    g_signal_connect(view_, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
                         static_cast<GtkWebView*>(self)->HandleCrash();
                     }),
                     this);

    closeButton_ = gtk_button_new_from_icon_name("window-close", GTK_ICON_SIZE_BUTTON);
    gtk_button_set_label(GTK_BUTTON(closeButton_), "Close");
    // Without this, a button with a label may hide its icon, depending on the GTK settings.
    gtk_button_set_always_show_image(GTK_BUTTON(closeButton_), TRUE);
    g_signal_connect(closeButton_, "clicked",
                     G_CALLBACK(+[](GtkButton*, gpointer self) { static_cast<GtkWebView*>(self)->HandleClose(); }), this);
    title_ = gtk_label_new("");
    gtk_label_set_ellipsize(GTK_LABEL(title_), PANGO_ELLIPSIZE_END);
    GtkWidget* toolbar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(toolbar), 4);
    gtk_box_pack_start(GTK_BOX(toolbar), closeButton_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(toolbar), title_, TRUE, TRUE, 0);

    // The spinner sits over the page, in its middle, while the page loads.
    spinner_ = gtk_spinner_new();
    gtk_widget_set_size_request(spinner_, 64, 64);
    gtk_widget_set_halign(spinner_, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(spinner_, GTK_ALIGN_CENTER);
    // Keeps gtk_widget_show_all below from revealing the spinner; HandleLoadChanged shows and
    // hides it.
    gtk_widget_set_no_show_all(spinner_, TRUE);
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view_));
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), spinner_);
    // Lets clicks on the spinner reach the page beneath.
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), spinner_, TRUE);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(column), toolbar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), overlay, TRUE, TRUE, 0);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), "Tolvani");
    gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), TRUE);
    // The area is raised to at least 200 x 300, so 120 x 500 becomes 200 x 500. Place applies the
    // same minimum.
    gtk_window_set_default_size(GTK_WINDOW(window_), std::max(area.width, 200), std::max(area.height, 300));
    gtk_window_move(GTK_WINDOW(window_), area.x, area.y);
    gtk_container_add(GTK_CONTAINER(window_), column);
    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                         static_cast<GtkWebView*>(self)->HandleClose();
                         // TRUE stops GTK from destroying the window itself; window_ stays valid
                         // until the destructor.
                         return TRUE;
                     }),
                     this);
    // Creates the GdkWindow that KeepAbove needs, before the window is first shown.
    gtk_widget_realize(window_);
    KeepAbove(window_, area.parentWindow);
    gtk_widget_show_all(window_);

    // Comes last, when the handlers are connected, so the first address is judged by
    // HandleNavigation too.
    webkit_web_view_load_uri(view_, url.c_str());
}

GtkWebView::~GtkWebView() {
    // A clear still running then skips the callbacks and only frees its own state.
    if (clear_) clear_->owner = nullptr;
    if (window_) {
        // Handlers go first, because stopping the load and destroying the window can emit signals
        // that would call into this object.
        g_signal_handlers_disconnect_by_data(window_, this);
        g_signal_handlers_disconnect_by_data(closeButton_, this);
        g_signal_handlers_disconnect_by_data(view_, this);
        g_signal_handlers_disconnect_by_data(scripts_, this);
        webkit_web_view_stop_loading(view_);
        gtk_widget_destroy(window_);
    }
    if (view_) g_object_unref(view_);
    if (scripts_) {
        webkit_user_content_manager_unregister_script_message_handler(scripts_, kMessageHandler);
        g_object_unref(scripts_);
    }
    if (context_) g_object_unref(context_);
}

std::string GtkWebView::CurrentUrl() const {
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return uri ? uri : "";
}

void GtkWebView::Place(ScreenArea area) {
    gtk_window_move(GTK_WINDOW(window_), area.x, area.y);
    gtk_window_resize(GTK_WINDOW(window_), std::max(area.width, 200), std::max(area.height, 300));
}

void GtkWebView::RunScript(const std::string& script) {
    // The length -1 means the script ends at its null character. With no callback, its result and
    // any script error are dropped.
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Emits the button's own signal, so it takes the same path as a user's click.
void GtkWebView::PressClose() { gtk_button_clicked(GTK_BUTTON(closeButton_)); }

// Decides whether an address may load. allow is written only to grant, so the caller must start it
// at false; once the view is ending everything is refused. A message address is never loaded,
// whether its word is known or not.
void GtkWebView::HandleNavigation(const std::string& url, bool& allow) {
    if (ending_) return;
    const std::string scheme = SchemeOf(url);
    if (scheme == kMessageScheme) {
        const std::string message = MessageOf(url);
        if (IsResultMessage(message))
            Finish(message);
        else if (callbacks_.report)
            callbacks_.report("web view: ignored the unknown page message '" + message + "'");
        return;
    }
    // The page's own frames may be blank documents; everything else must be a web address.
    if (IsWebAddress(url) || url == "about:blank" || url == "about:srcdoc") {
        allow = true;
        return;
    }
    if (callbacks_.report) callbacks_.report("web view: refused to open the non-web address '" + url + "'");
}

void GtkWebView::HandleScriptMessage(const std::string& message) {
    if (ending_) return;
    if (IsResultMessage(message))
        Finish(message);
    else if (callbacks_.report)
        callbacks_.report("web view: ignored the unknown page message '" + message + "'");
}

// Both callers check ending_ first, so this runs at most once and clear_ is never overwritten. The
// flag is set before anything else so that signals raised by the steps below cannot start a second
// ending.
void GtkWebView::Finish(const std::string& message) {
    ending_ = true;
    gtk_widget_hide(window_);
    webkit_web_view_stop_loading(view_);
    clear_ = new ClearState{this, WEBKIT_WEB_CONTEXT(g_object_ref(context_)), message};
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context_);
    // A timespan of 0 clears data of every age.
    webkit_website_data_manager_clear(
        data, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto* state = static_cast<ClearState*>(data);
            GError* error = nullptr;
            webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
            GtkWebView* owner = state->owner;
            if (owner) {
                // The state is deleted below, so the destructor must no longer find it through
                // clear_.
                owner->clear_ = nullptr;
                if (error && owner->callbacks_.report)
                    owner->callbacks_.report(std::string("web view: could not clear its data: ") + error->message);
            }
            if (error) g_error_free(error);
            g_object_unref(state->context);
            // Copied because the state is deleted before the message is delivered.
            const std::string message = state->message;
            delete state;
            // Called even when the clear failed, so the result is not lost; neither owner nor
            // state is used after it.
            if (owner && owner->callbacks_.finished) owner->callbacks_.finished(message);
        },
        clear_);
}

void GtkWebView::HandleLoadChanged(int event) {
    if (event == WEBKIT_LOAD_STARTED) {
        gtk_widget_show(spinner_);
        gtk_spinner_start(GTK_SPINNER(spinner_));
    } else if (event == WEBKIT_LOAD_COMMITTED) {
        // Content of a new page has begun to arrive. Resetting painted_ lets firstPaint run again
        // for each committed page.
        committed_ = true;
        painted_ = false;
    } else if (event == WEBKIT_LOAD_FINISHED) {
        // WebKit also sends this event after a failed load, so the spinner does not stay and
        // loaded runs in that case too.
        gtk_spinner_stop(GTK_SPINNER(spinner_));
        gtk_widget_hide(spinner_);
        if (loaded) loaded();
    }
}

void GtkWebView::HandleDraw() {
    // Draws before the first commit show no page content, and later draws of the same page are not
    // its first.
    if (!committed_ || painted_) return;
    painted_ = true;
    if (firstPaint) firstPaint();
}

void GtkWebView::HandleClose() {
    // After a result message the close is ignored, so the view never delivers both finished and
    // closed.
    if (ending_) return;
    ending_ = true;
    gtk_widget_hide(window_);
    if (callbacks_.closed) callbacks_.closed();
}

void GtkWebView::HandleCrash() {
    if (ending_) return;
    // Reported before HandleClose, whose closed callback comes last; no member is used after it.
    if (callbacks_.report) callbacks_.report("web view: the page's process ended");
    HandleClose();
}

}  // namespace tolvani::engine
