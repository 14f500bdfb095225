// The wizard starts on its introduction page and from then on runs only in
// the pages' event handlers; it ends only through the toolkit's end of the
// program (a closed page, Quit on the results, or a signal that ends
// programs). Lists named on the command line (a file manager's "Open with")
// are chosen ahead on the pages.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <string_view>

#include "nimbrel/start_up.h"
#include "toolkit.h"
#include "wizard.h"

#ifndef NIMBREL_VERSION
#error "NIMBREL_VERSION must be defined by the build"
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
      std::puts("nimbrel " NIMBREL_VERSION);
      return 0;
    }
  }

  // Takes Qt's own options out of argv; what is left is ours.
  QApplication app(argc, argv);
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
  nimbrel::ui::end_program_on_signals();
  nimbrel::ui::Wizard wizard;
  wizard.start(lists);
  return QApplication::exec();
}
