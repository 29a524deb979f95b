// The dialog service: file choosers and the message box.
#include <cctype>
#include <memory>
#include <stdexcept>

#include "dialog_answers.hpp"
#include "runtime.hpp"
#include "swfw/operations.hpp"

namespace swfw {
namespace {

using OnResponse = std::function<void(GtkDialog*, int)>;

// Shows `dialog` without a nested loop; `done` gets the response, then the dialog goes.
void run_async(GtkWidget* dialog, OnResponse done) {
  // The callback must outlive this function, so it moves to the heap and release() hands it to the
  // signal connection. The connection's destroy notifier frees it when the handler is
  // disconnected, which happens when the dialog is destroyed.
  auto handler = std::make_unique<OnResponse>(std::move(done));
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        (*static_cast<OnResponse*>(data))(d, response);
        // The dialog is destroyed only after the callback has run, because the callback may still
        // read from it, as the file chooser does for the picked names.
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      handler.release(), +[](gpointer data, GClosure*) { std::unique_ptr<OnResponse>(static_cast<OnResponse*>(data)); },
      G_CONNECT_DEFAULT);
  gtk_widget_show_all(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
}

// A caller whose window is gone gives a null parent, which GTK accepts; the dialog is then not
// tied to a window.
GtkWindow* parent_of(Runtime& rt, const Request& req) {
  auto* entry = rt.find_window(req.window_label);
  return entry ? GTK_WINDOW(entry->window) : nullptr;
}

void add_filters(GtkFileChooser* chooser, const Json& args) {
  auto it = args.find("filters");
  if (it == args.end() || it->is_null()) return;
  // Throws on malformed filters without touching the dialog itself. The caller has to destroy it.
  if (!it->is_array()) throw std::invalid_argument("\"filters\" must be a list");
  for (auto& f : *it) {
    if (!f.is_object()) throw std::invalid_argument("each filter must be {name, extensions}");
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, arg_opt_string(f, "name").value_or("").c_str());
    if (auto ext = f.find("extensions"); ext != f.end() && ext->is_array())
      for (auto& e : *ext) {
        if (!e.is_string()) continue;
        std::string pattern = "*." + e.get<std::string>();
        // Case-insensitive, since GTK's glob is not.
        std::string ci = "*.";
        // Each letter becomes a bracket pair and the rest is copied: "Png" gives "*.[pP][nN][gG]",
        // and "mp3" gives "*.[mM][pP]3".
        for (char c : e.get<std::string>()) {
          if (std::isalpha(static_cast<unsigned char>(c))) {
            ci += '[';
            ci += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            ci += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            ci += ']';
          } else {
            ci += c;
          }
        }
        // A lone "*" must stay "*", since "*.*" would hide files without a dot.
        gtk_file_filter_add_pattern(filter, e.get<std::string>() == "*" ? "*" : ci.c_str());
      }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating filter
  }
}

void set_default_path(GtkFileChooser* chooser, const std::optional<std::string>& path, bool save) {
  if (!path || path->empty()) return;
  std::filesystem::path p(*path);
  std::error_code ec;
  // An existing folder is opened itself. Otherwise the parent is opened if it exists, and on save
  // the last part becomes the suggested name: "/tmp/a.txt" opens "/tmp" and proposes "a.txt". The
  // error_code overload turns a failed lookup into false, not an exception.
  if (std::filesystem::is_directory(p, ec)) {
    gtk_file_chooser_set_current_folder(chooser, p.c_str());
    return;
  }
  if (p.has_parent_path() && std::filesystem::is_directory(p.parent_path(), ec))
    gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
  if (save) gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
}

// Returns true once it has replied, and the caller must then stop, or the request would be
// answered twice. False means that no answers are loaded and a real dialog is due. A used-up list
// gives a failure, not a real dialog.
bool scripted(Runtime& rt, const char* kind, const Responder& respond) {
  auto* answers = rt.dialog_answers();
  if (!answers) return false;
  auto answer = answers->next(kind);
  respond(answer ? Reply::ok(*answer) : Reply::fail(answer.error()));
  return true;
}

void file_dialog(Runtime& rt, const Request& req, Responder respond, bool save) {
  // A save dialog picks one file name, so "directory" and "multiple" are not even read for it.
  bool directory = !save && arg_bool(req.args, "directory", false);
  bool multiple = !save && arg_bool(req.args, "multiple", false);
  std::string title = arg_opt_string(req.args, "title")
                          .value_or(save        ? "Save"
                                    : directory ? "Choose a folder"
                                                : "Open");
  auto default_path = arg_opt_string(req.args, "defaultPath");
  // Sits before any widget is made, so automation opens no chooser. The filters are not looked at
  // on this path.
  if (scripted(rt, save ? "save" : "open", respond)) return;

  GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new(title.c_str(), parent_of(rt, req), action, "_Cancel", GTK_RESPONSE_CANCEL,
                                  save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, save);
  // Restricts the choice to local files, because the reply is made of file system paths.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // Until run_async takes over, nothing else would destroy the dialog, so a bad filter must do it
  // here before the exception goes on.
  try {
    if (!directory) add_filters(chooser, req.args);
    set_default_path(chooser, default_path, save);
  } catch (...) {
    gtk_widget_destroy(dialog);
    throw;
  }
  // The lambda runs after this function has returned, so it holds its own copies and no references
  // to locals.
  run_async(dialog, [respond, multiple](GtkDialog* d, int response) {
    // Cancelling or closing the chooser is an ordinary answer, null, and not a failure.
    if (response != GTK_RESPONSE_ACCEPT) {
      respond(Reply::ok(nullptr));
      return;
    }
    Json picked = Json::array();
    // The caller owns both the list and its strings, so the deleter frees both. The JSON array has
    // copies by then.
    std::unique_ptr<GSList, void (*)(GSList*)> files(gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d)),
                                                     [](GSList* l) { g_slist_free_full(l, g_free); });
    for (GSList* f = files.get(); f; f = f->next) picked.push_back(static_cast<char*>(f->data));
    // With "multiple" the reply is a list even for a single file, otherwise the bare path.
    if (picked.empty())
      respond(Reply::ok(nullptr));
    else
      respond(Reply::ok(multiple ? picked : picked[0]));
  });
}

// Ties the GTK response code of a button to the text sent back. An empty label also marks a custom
// button, whose answer is shown exactly as given.
struct Button {
  std::string answer;  // what the page gets
  int response;
  std::string label;  // what the user sees; the answer when empty
};

// The buttons of a message box and what each answers.
std::vector<Button> buttons_of(const Json& args) {
  auto it = args.find("buttons");
  if (it == args.end() || it->is_null()) return {{"Ok", GTK_RESPONSE_OK, "_OK"}};
  if (it->is_string()) {
    std::string set = it->get<std::string>();
    // The sets below run from the most cautious button to the affirmative one. message_box relies
    // on this: the first answers for a closed box and the last is the default.
    const Button ok{"Ok", GTK_RESPONSE_OK, "_OK"}, cancel{"Cancel", GTK_RESPONSE_CANCEL, "_Cancel"},
        yes{"Yes", GTK_RESPONSE_YES, "_Yes"}, no{"No", GTK_RESPONSE_NO, "_No"};
    if (set == "Ok") return {ok};
    if (set == "OkCancel") return {cancel, ok};
    if (set == "YesNo") return {no, yes};
    if (set == "YesNoCancel") return {cancel, no, yes};
    throw std::invalid_argument("\"buttons\" must be Ok, OkCancel, YesNo or YesNoCancel, not " + set);
  }
  if (!it->is_object()) throw std::invalid_argument("\"buttons\" must be a button set or labels");
  // Custom labels: {ok}, {ok, cancel}, {yes, no} or {yes, no, cancel}; the answer is the label.
  std::vector<Button> out;
  // Fixed checks instead of a walk over the object keep that order however the page wrote its
  // labels: {yes, no, cancel} comes out as cancel, no, yes.
  if (auto c = arg_opt_string(*it, "cancel")) out.push_back({*c, GTK_RESPONSE_CANCEL, ""});
  if (auto n = arg_opt_string(*it, "no")) out.push_back({*n, GTK_RESPONSE_NO, ""});
  if (auto y = arg_opt_string(*it, "yes")) out.push_back({*y, GTK_RESPONSE_YES, ""});
  if (auto o = arg_opt_string(*it, "ok")) out.push_back({*o, GTK_RESPONSE_OK, ""});
  if (out.empty()) throw std::invalid_argument("\"buttons\" names no button");
  return out;
}

void message_box(Runtime& rt, const Request& req, Responder respond) {
  std::string message = arg_string(req.args, "message");
  std::string title = arg_opt_string(req.args, "title").value_or(rt.context().config.product_name);
  std::string kind = arg_opt_string(req.args, "kind").value_or("info");
  // The buttons are parsed before the scripted answer is taken, so a bad button set fails in
  // automation too.
  auto buttons = buttons_of(req.args);
  if (scripted(rt, "message", respond)) return;

  // An unknown kind is shown as information and is not refused.
  GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING
                        : kind == "error" ? GTK_MESSAGE_ERROR
                                          : GTK_MESSAGE_INFO;
  // The message goes in as an argument of "%s", so a percent sign in it is not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent_of(rt, req), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
      GTK_BUTTONS_NONE, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  for (auto& b : buttons) {
    GtkWidget* button =
        gtk_dialog_add_button(GTK_DIALOG(dialog), (b.label.empty() ? b.answer : b.label).c_str(), b.response);
    // Keeps an underscore in a custom label visible. The built-in labels use it to mark the
    // shortcut key.
    if (b.label.empty()) gtk_button_set_use_underline(GTK_BUTTON(button), FALSE);
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), buttons.back().response);
  run_async(dialog, [respond, buttons](GtkDialog*, int response) {
    // Closing the box counts as its most cautious button: the first one.
    for (auto& b : buttons)
      if (b.response == response) {
        respond(Reply::ok(b.answer));
        return;
      }
    // Closing a YesNo box answers "No" and closing a YesNoCancel box answers "Cancel", as no
    // button has the response code of a closed window.
    respond(Reply::ok(buttons.front().answer));
  });
}

}  // namespace

// The runtime is captured by reference and must outlive these handlers.
void register_dialog_service(Runtime& rt) {
  rt.router().add(ops::dialog_open, [&rt](Request req, Responder respond) { file_dialog(rt, req, respond, false); });
  rt.router().add(ops::dialog_save, [&rt](Request req, Responder respond) { file_dialog(rt, req, respond, true); });
  rt.router().add(ops::dialog_message, [&rt](Request req, Responder respond) { message_box(rt, req, respond); });
}

}  // namespace swfw
