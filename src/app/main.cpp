// The wizard starts on its introduction page and from then on runs only in
// the pages' event handlers; it ends only through the toolkit's end of the
// program (a closed page, Quit on the results, or a signal that ends
// programs). Lists named on the command line (a file manager's "Open with")
// are chosen ahead on the pages.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "nimbrel/start_up.h"
#include "toolkit.h"
#include "wizard.h"

#ifndef NIMBREL_VERSION
#error "NIMBREL_VERSION must be defined by the build"
#endif
#ifndef NIMBREL_COPYRIGHT
#error "NIMBREL_COPYRIGHT must be defined by the build"
#endif
#ifndef NIMBREL_APP_ID
#error "NIMBREL_APP_ID must be defined by the build"
#endif

namespace {

constexpr const char* kHelp =
    "Usage: nimbrel [OPTION]... [LIST]...\n"
    "Starts the Nimbrel wizard, which removes the duplicated e-mail addresses\n"
    "from a list, or makes one list of unique addresses from several lists.\n"
    "\n"
    "With one LIST the wizard opens with the one-list task chosen and LIST\n"
    "selected; with two or more, with the merge task chosen and the LISTs in\n"
    "order. Press Next > to go on; a LIST that is missing is reported there.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "  --             end of options: every later argument is a LIST\n"
    "\n"
    "Qt's own options (-platform, -style, ...) are accepted too.\n";

// What a name from the command line means once the wizard shows it: the
// full path, as the open-file dialog gives one. An empty name stays empty,
// so that Next says no file is selected.
QString list_path(const char* arg) {
  const QString name = QFile::decodeName(arg);
  return name.isEmpty() ? name : QDir::current().absoluteFilePath(name);
}

// Qt's own options (QGuiApplication and QApplication) that take a value,
// and those that take none; each may also be written with two dashes.
constexpr std::string_view kQtOptionsWithValue[] = {
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry", "-qwindowicon",
    "-qwindowtitle", "-session", "-display", "-geometry", "-style", "-stylesheet", "-name", "-title", "-visual",
    "-ncols", "-cmap", "-qmljsdebugger", "-fontengine"};
constexpr std::string_view kQtFlags[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync", "-testability"};

// Where an option of Qt's stands at argv[i]: 0 when it is none of Qt's,
// otherwise the number of arguments it takes up (its value included).
int qt_option_length(std::string_view arg) {
  if (arg.substr(0, 2) == "--") arg.remove_prefix(1);
  const std::size_t equals = arg.find('=');
  const std::string_view name = arg.substr(0, equals);
  for (std::string_view option : kQtOptionsWithValue) {
    if (name == option) return equals == std::string_view::npos ? 2 : 1;
  }
  for (std::string_view flag : kQtFlags) {
    if (arg == flag) return 1;
  }
  return 0;
}

// The one line that tells why no window can open, and how to get one.
void tell_no_display() {
  const QByteArray display = qgetenv("DISPLAY");
  const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
  QByteArray what;
  if (display.isEmpty() && wayland.isEmpty()) {
    what = "no display to open (DISPLAY is not set)";
  } else {
    what = "cannot open the display '" + (display.isEmpty() ? wayland : display) + "'";
  }
  std::fprintf(stderr,
               "nimbrel: %s: start it from a desktop session, or without one as 'xvfb-run -a nimbrel'\n",
               what.constData());
}

// While the application starts, Qt's messages wait here: when no display
// can be opened Qt ends the process with a fatal message after its notes,
// and the user gets one line instead; otherwise they are passed on.
struct StartMessages {
  struct Held {
    QtMsgType type;
    const char* file;  // the context's texts are Qt's static strings
    int line;
    const char* function;
    const char* category;
    QString text;
  };
  static inline QtMessageHandler previous = nullptr;
  static inline std::vector<Held> held;

  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
      tell_no_display();
      std::fflush(nullptr);
      std::_Exit(1);
    }
    held.push_back({type, context.file, context.line, context.function, context.category, text});
  }

  static void hold() { previous = qInstallMessageHandler(&handle); }

  static void release() {
    qInstallMessageHandler(previous);
    for (const Held& message : held) {
      const QMessageLogContext context(message.file, message.line, message.function, message.category);
      qt_message_output(message.type, context, message.text);
    }
    held.clear();
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: what the caller gave the program.
  nimbrel::note_start_up();
  // Answered before Qt starts: they need no display.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::puts("nimbrel " NIMBREL_VERSION "\n" NIMBREL_COPYRIGHT);
      return 0;
    }
  }
  // Options are checked before a display is asked for, Qt's own included.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg.size() < 2 || arg[0] != '-') continue;
    const int length = qt_option_length(arg);
    if (length == 0) {
      std::fprintf(stderr,
                   "nimbrel: unknown option '%s'\n"
                   "Try 'nimbrel --help' for more information.\n",
                   argv[i]);
      return 2;
    }
    i += length - 1;
  }

  // Takes Qt's own options out of argv; what is left is ours.
  StartMessages::hold();
  QApplication app(argc, argv);
  StartMessages::release();
  QApplication::setApplicationName(QStringLiteral("Nimbrel"));
  // Lets the desktop match the windows to the menu entry and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral(NIMBREL_APP_ID));
  QStringList lists;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!options_ended && arg == "--") {
      options_ended = true;
    } else if (!options_ended && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr,
                   "nimbrel: unknown option '%s'\n"
                   "Try 'nimbrel --help' for more information.\n",
                   argv[i]);
      return 2;
    } else {
      lists << list_path(argv[i]);
    }
  }

  // Hiding the last visible page during a page step must not end the program.
  QApplication::setQuitOnLastWindowClosed(false);
  nimbrel::ui::Wizard wizard(nimbrel::ui::qt_toolkit());
  nimbrel::ui::end_program_on_signals([&wizard](int signo) { wizard.end_by_signal(signo); });
  wizard.start(lists);
  return QApplication::exec();
}
