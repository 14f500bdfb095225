/*
 * Holds the table of nimbrel-dedupe's options and makes from it the texts that list them: --help,
 * the manual's synopsis and option list, the bash completion's words and the README's table. An
 * entry's summary goes to the README, its help to both --help and the manual, and its more to the
 * manual alone. The order of the table is the order of every listing. For --help the plain text is
 * only wrapped; for the manual it passes through helpers that escape it, add the fonts and split
 * the sentences. The lookups by code and by abbreviated name search the same constant array, so
 * nothing is built at run time and the functions can be called in any order.
 */
#include "option_table.h"

#include <array>

namespace nimbrel::cli {
namespace {

// The texts are plain: the manual's bold option names and italic operands
// are added when it is made, so each text is written for both readers.
constexpr std::array kOptions = {
    OptionSpec{
        .long_name = "unique",
        .short_name = 'o',
        .code = 'o',
        .operand = "FILE",
        .needs = "a file name",
        .summary = "write the unique addresses to FILE instead of standard output",
        .help = "write the unique addresses to FILE (default: standard output), one a line",
    },
    OptionSpec{
        .long_name = "duplicates",
        .code = kDuplicates,
        .operand = "FILE",
        .needs = "a file name",
        .summary = "also write every repeated occurrence, in the order met, to FILE",
        .help = "write every repeated occurrence to FILE, one a line, in the order met",
    },
    OptionSpec{
        .long_name = "addresses",
        .code = kAddresses,
        .summary = "read only the addresses, each list in its own shape: table, vCard, LDIF, mail (.eml, "
                   "mbox, Maildir folder) or items",
        .help = "read only the addresses, in the list's own shape: a table (CSV, ';', tab or '|' "
                "separated) whose first line names address columns (Email, E-mail 2 Address, Primary "
                "Email, E-Mail-Adresse, mail, ...) gives every address in those columns; a vCard file "
                "(.vcf) its EMAIL values; an LDIF file (.ldif) its mail and mozillaSecondEmail values; "
                "a spreadsheet (.xlsx, .ods) its first sheet as a table, a row's line its row number; "
                "any other list the addresses in each item ('Anna <anna@example.org>; bo@example.org', "
                "'mailto:...'); mail (.eml, an mbox, a Maildir folder) the addresses in its From, Sender, "
                "Reply-To, To, Cc and Bcc headers (and their Resent- forms), never bodies",
        .more = "Each list is judged on its own, so a table and a plain list can be merged.",
    },
    OptionSpec{
        .long_name = "header",
        .code = kHeader,
        .operand = "NAME",
        .needs = "a header name",
        .repeatable = true,
        .summary = "read the mail header NAME instead of From, Sender, Reply-To, To, Cc, Bcc and their "
                   "Resent- forms",
        .help = "read the mail header NAME instead of those; may be given several times; implies "
                "--addresses",
        .more = "The name is matched in any case.",
    },
    OptionSpec{
        .long_name = "column",
        .code = kColumn,
        .operand = "NAME|N",
        .needs = "a column name or number",
        .repeatable = true,
        .summary = "read every list as a table and take the column named NAME, or column N",
        .help = "read every list as a table and take the column named NAME in its first line, or "
                "column N (from 1; a first line that names an address column is then skipped, any "
                "other is read); may be given several times; implies --addresses",
        .more = "The columns are read left to right in each row. A list whose first line lacks the "
                "column (a name no field holds, a number past its last field) is an error naming the "
                "list and its columns.",
    },
    OptionSpec{
        .long_name = "delimiter",
        .code = kDelimiter,
        .operand = "C",
        .needs = "one character, or 'tab'",
        .summary = "read every list as a table separated by C (one character, or tab)",
        .help = "read every list as a table separated by C (one character, or 'tab'); implies "
                "--addresses",
    },
    OptionSpec{
        .long_name = "sheet",
        .code = kSheet,
        .operand = "NAME|N",
        .needs = "a sheet name or number",
        .summary = "read that sheet (by name, or the Nth from 1) of each spreadsheet instead of its first",
        .help = "read sheet NAME, or the Nth sheet (from 1), of each spreadsheet instead of its first; "
                "implies --addresses",
        .more = "A name is matched in any case. A spreadsheet without that sheet is an error "
                "naming the sheets it has.",
    },
    OptionSpec{
        .long_name = "set-aside",
        .code = kSetAside,
        .operand = "FILE",
        .needs = "a file name",
        .summary = "write the items that held no address to FILE",
        .help = "write the items that hold no address to FILE, one a line, as 'LIST:LINE: ITEM' "
                "(with --rows: the records without an address, as written)",
        .more = "It is written together with the other outputs: all are replaced, or none. Needs "
                "--addresses, --column or --delimiter.",
    },
    OptionSpec{
        .long_name = "rows",
        .code = kRows,
        .summary = "write whole records (table rows, cards, entries) instead of addresses, byte for byte; a "
                   "spreadsheet's rows as a spreadsheet of its kind",
        .help = "write whole records instead of addresses: table rows (the header line first), vCard "
                "cards, LDIF entries or items, as written in the list; a record with an address met "
                "for the first time is unique, one whose addresses were all met before a duplicate, "
                "one without any address set aside; tables merged need one header line; a "
                "spreadsheet's rows (.xlsx, .ods) are written as a spreadsheet of its kind, one "
                "sheet, values and their kinds kept, formatting not; implies --addresses",
        .more = "Records are written byte for byte, a row over several lines inside quotes included; "
                "every record keeps its line end, and one that has none gets its list's. Each table "
                "output starts with the header line (and byte-order mark) of the first list, once. "
                "Lists merged must be of one kind; otherwise the run stops naming both lists, and "
                "nothing is written. The totals still count addresses. A spreadsheet's rows keep each "
                "cell's value and kind (text, number, date, truth value); formatting (fonts, colours, "
                "widths, formulas) is not kept.",
    },
    OptionSpec{
        .long_name = "exclude",
        .code = kExclude,
        .operand = "FILE",
        .needs = "a file name",
        .repeatable = true,
        .summary = "a do-not-mail list: leave every address in FILE out of the unique addresses",
        .help = "a do-not-mail list (unsubscribed, bounced, complained): every address in it is left "
                "out of the unique addresses; read as the lists are (with --addresses, in its own "
                "shape, so that a mailing service's export serves); may be given several times",
        .more = "Its addresses are compared with A-Z folded; their repeats still go to the "
                "duplicates. A table is found by its header, even when --column names other columns "
                "for the lists. A do-not-mail list is an input: naming it as an output is refused.",
    },
    OptionSpec{
        .long_name = "left-out",
        .code = kLeftOut,
        .operand = "FILE",
        .needs = "a file name",
        .summary = "write the addresses left out by --exclude to FILE",
        .help = "write the addresses left out to FILE, one a line, in the order met (their repeats "
                "stay duplicates)",
        .more = "Each is written once. With --rows, every record that holds such an address goes "
                "there whole, first met or repeated, and to no other output. Needs --exclude.",
    },
    OptionSpec{
        .long_name = "report",
        .code = kReport,
        .operand = "FILE",
        .needs = "a file name",
        .summary = "write where each repeat came from to FILE, as CSV",
        .help = "write where each repeat came from to FILE, as CSV: "
                "address,list,line,first_list,first_line; a field that starts with = + - @, a tab "
                "or a CR gets a leading ' so that no spreadsheet runs it",
        .more = "One row per repeat, in the order met: the address (folded), the list (as named on "
                "the command line, standard input as 'standard input') and the line where the "
                "repeat stands, and the same for its first occurrence. Lines count from 1 in the "
                "lists themselves, also in a merge; CR LF, LF and CR each end a line. A field is "
                "quoted as CSV needs it. One that begins with =, +, -, @, a tab or a CR, which a "
                "spreadsheet takes for a formula, quoted or not, is written with a leading ' that "
                "makes it text; a program reading the report takes it off. The line numbers take "
                "memory only when this is given.",
    },
    OptionSpec{
        .long_name = "quiet",
        .short_name = 'q',
        .code = 'q',
        .summary = "do not write the totals line",
        .help = "do not write the totals line",
        .more = "Errors are still reported.",
    },
    OptionSpec{
        .long_name = "help",
        .short_name = 'h',
        .code = 'h',
        .summary = "show the help and exit",
        .help = "show this help and exit",
    },
    OptionSpec{
        .long_name = "version",
        .code = kVersion,
        .summary = "show the version and exit",
        .help = "show the version and exit",
    },
};

// The left column of --help, and where its texts start.
constexpr std::size_t kHelpIndent = 25;
// With texts starting at kHelpIndent, this leaves 79 - 25 = 54 columns for each line of an
// option's text.
constexpr std::size_t kHelpWidth = 79;

// "-o, --unique=FILE", "    --duplicates=FILE", "-q, --quiet".
std::string help_head(const OptionSpec& spec) {
  // A short_name of 0 means there is none; the four blanks then stand in for "-o, " so that the
  // long names line up.
  std::string head = spec.short_name != 0 ? std::string("-") + spec.short_name + ", " : "    ";
  head += "--" + std::string(spec.long_name);
  // An empty operand marks an option that takes no value, here and in every other listing.
  if (!spec.operand.empty()) head += "=" + std::string(spec.operand);
  return head;
}

// Appends `text` to `out` as lines of at most kHelpWidth columns, the first
// starting at column `column` and every later one at kHelpIndent.
void wrap(std::string& out, std::string_view text, std::size_t column) {
  // Each round writes one line with its line feed. An empty text writes nothing at all, so the
  // caller's line would then stay open.
  while (!text.empty()) {
    // Both numbers are unsigned, so column must not pass kHelpWidth: the difference would wrap
    // round to a huge room and the text would never be broken.
    const std::size_t room = kHelpWidth - column;
    std::size_t cut = text.size();
    if (cut > room) {
      // The search may hit the blank at index room itself, so a line can be filled exactly: with a
      // room of 54, a blank at index 54 leaves characters 0 to 53, and the line ends in column 79.
      cut = text.rfind(' ', room);
      // When no blank is in reach, the first word is longer than the room. The line then runs on
      // to the next blank, since an option or address cut in two could not be read or copied.
      if (cut == std::string_view::npos || cut == 0) cut = text.find(' ');
      // The rest is one single long word and goes out whole.
      if (cut == std::string_view::npos) cut = text.size();
    }
    out.append(text.substr(0, cut));
    out += '\n';
    // The blanks at the break are dropped with the line, so that the next line starts exactly at
    // the indent.
    text.remove_prefix(cut);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    // The indent is written only when more text follows; the last line is thus not followed by
    // stray blanks before the next option.
    if (!text.empty()) out.append(kHelpIndent, ' ');
    column = kHelpIndent;
  }
}

// Text for roff: backslashes doubled, hyphens as \-, a line that would start
// with a control character protected.
std::string roff_escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') {
      // A bare backslash would start a roff escape sequence; \e prints the escape character
      // itself.
      out += "\\e";
    } else if (c == '-') {
      // roff may set a plain hyphen as a typographic one; \- gives the minus that a reader can
      // search for and paste into a shell as part of an option.
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

// Folds only A-Z, whatever the locale, and passes every other byte on unchanged, so "NAME|N"
// becomes "name|n".
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

// The hyphen counts, so "--set-aside" is one word; the bar does not, so "NAME|N" is two words with
// a bar between them. The plain comparisons depend on no locale and take negative char values too.
bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// A sentence of a row for the manual: option names in bold, the row's operand
// words in italics, everything else escaped.
std::string roff_sentence(std::string_view text, const OptionSpec& spec) {
  // At each position the longest run of word characters is measured. It goes out whole as an
  // option name or an operand word; otherwise one character is copied and the scan moves on by
  // one.
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    // An unmatched word is copied character by character, so the scan also stops inside it.
    // Without this test the last letter of a word like COLUMN would be taken for the operand N.
    const bool starts_word = i == 0 || !is_word_char(text[i - 1]);
    std::size_t end = i;
    while (end < text.size() && is_word_char(text[end])) ++end;
    const std::string_view word = text.substr(i, end - i);
    // More than two characters are asked for, so that a bare "--" in a sentence stays ordinary
    // text.
    if (starts_word && word.size() > 2 && word.starts_with("--") && is_word_char(word[2])) {
      out += "\\fB\\%" + roff_escaped(word) + "\\fR";  // \%: never hyphenated
      i = end;
      continue;
    }
    if (starts_word && !word.empty() && !spec.operand.empty()) {
      bool operand_word = false;
      // Walks the alternatives of the operand: "NAME|N" is compared as NAME, then as N. The
      // comparison minds the case, so "name" in running prose stays upright while NAME is set in
      // italics.
      std::string_view rest = spec.operand;
      while (!rest.empty()) {
        const std::size_t bar = rest.find('|');
        if (rest.substr(0, bar) == word) operand_word = true;
        // Without a bar this was the last alternative, and the empty rest ends the loop.
        rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
      }
      if (operand_word) {
        // Put in lower case to match roff_operand(), so that the sentence and the heading above it
        // name the operand alike.
        out += "\\fI" + roff_escaped(lowered(word)) + "\\fR";
        i = end;
        continue;
      }
    }
    // Also the way for blanks and punctuation, where the word is empty. Exactly one character is
    // taken, so the loop moves on in every case.
    out += roff_escaped(text.substr(i, 1));
    ++i;
  }
  return out;
}

// roff ends a sentence only at a line's end: each sentence on a line of its
// own, the whole ending with a line feed.
std::string one_sentence_a_line(std::string text) {
  // The line feed takes the place of the blank, so the length stays the same and the search can go
  // on from the next position.
  for (std::size_t at = text.find(". "); at != std::string::npos; at = text.find(". ", at + 1)) {
    // Only a capital after the blank counts as a new sentence: "in any case. A spreadsheet" is
    // split, while a point followed by a small letter or by markup is left. A line made here thus
    // starts with a letter, never with a dot that roff would read as a request.
    if (at + 2 < text.size() && text[at + 2] >= 'A' && text[at + 2] <= 'Z') text[at + 1] = '\n';
  }
  // The closing line feed lets the next request, such as .TP, start at the beginning of a line,
  // the only place where roff sees it.
  return text + "\n";
}

// The manual's operand: "file", "name|n", in italics with a roman bar.
std::string roff_operand(std::string_view operand) {
  // Each bar closes the italics and opens them again after it: "NAME|N" becomes
  // \fIname\fR|\fIn\fR.
  std::string out = "\\fI";
  for (const char c : lowered(operand)) out += c == '|' ? std::string("\\fR|\\fI") : roff_escaped(std::string_view(&c, 1));
  return out + "\\fR";
}

}  // namespace

// The span views the constant array itself, so it stays valid for the whole program.
std::span<const OptionSpec> option_table() { return kOptions; }

// Finds an entry by its code: the letter itself for options with a short name, a named constant
// for the others. The first match wins, so codes must be unique. An unknown code gives null; any
// other result points into the table and is not to be freed.
const OptionSpec* find_option(int code) {
  for (const OptionSpec& spec : kOptions) {
    if (spec.code == code) return &spec;
  }
  return nullptr;
}

// Takes an argument as typed, such as "--dup=FILE", and returns the options it may stand for. One
// result settles it, several mean it is ambiguous ("--he" gives header and help), and none means
// it is unknown or not a long option. The pointers lead into the table.
std::vector<const OptionSpec*> options_abbreviated_by(std::string_view written) {
  std::vector<const OptionSpec*> found;
  if (!written.starts_with("--")) return found;
  std::string_view name = written.substr(2);
  // Without '=', find() returns npos and the whole name is kept.
  name = name.substr(0, name.find('='));
  // "--" and "--=x" leave an empty name, which every long name starts with; without this return
  // the whole table would be found.
  if (name.empty()) return found;
  for (const OptionSpec& spec : kOptions) {
    // A full name stands for itself alone, and matches gathered so far are dropped. An option
    // whose name begins another's can therefore still be given.
    if (spec.long_name == name) return {&spec};
    if (spec.long_name.starts_with(name)) found.push_back(&spec);
  }
  return found;
}

// Gives "-o/--unique" where there is a short name, and just "--sheet" where there is none.
std::string option_display_name(const OptionSpec& spec) {
  std::string name = spec.short_name != 0 ? std::string("-") + spec.short_name + "/" : "";
  return name + "--" + std::string(spec.long_name);
}

// Builds the letters in the form getopt takes, a colon after each one that needs a value. The
// table as it stands adds "o:qh" to the prefix, which comes first because getopt reads its mode
// characters only at the start.
std::string short_options(std::string_view prefix) {
  std::string letters(prefix);
  for (const OptionSpec& spec : kOptions) {
    if (spec.short_name == 0) continue;
    letters += spec.short_name;
    if (!spec.operand.empty()) letters += ':';
  }
  return letters;
}

// Puts together a fixed introduction, one entry for each option and a fixed end. The fixed parts
// are broken into lines by hand; only the texts from the table pass through wrap(). What they say
// about options must be kept in step with the table by hand.
std::string help_text() {
  std::string text =
      "Usage: nimbrel-dedupe [OPTION]... LIST...\n"
      "Reads the e-mail address lists, folds A-Z to a-z, and writes every address\n"
      "once, in the order first met. One list is scanned; two or more are merged,\n"
      "one after another, into one list.\n"
      "\n"
      "A LIST of - is standard input. Pipes, named pipes and process substitution\n"
      "(<(command)) are read as streams, to their end; - given again reads nothing\n"
      "more once standard input has ended. With no LIST, standard input is read\n"
      "when it is not a terminal (cat list | nimbrel-dedupe). A FILE of - is\n"
      "standard output, for one output at most (a file named - is ./-).\n"
      "\n";
  for (const OptionSpec& spec : kOptions) {
    std::string head = "  " + help_head(spec);
    // At least two blanks must part the head from its text, so a head of up to 23 characters
    // shares the line. "      --duplicates=FILE" has exactly 23 and just fits; a longer one gets a
    // line of its own, with the text starting below it.
    if (head.size() + 2 > kHelpIndent) {
      text += head + "\n" + std::string(kHelpIndent, ' ');
    } else {
      // "  -o, --unique=FILE" has 19 characters and gets 6 blanks, which brings the text to
      // kHelpIndent.
      text += head + std::string(kHelpIndent - head.size(), ' ');
    }
    // The column passed must be where the text now stands; both branches above have filled the
    // line up to kHelpIndent.
    wrap(text, spec.help, kHelpIndent);
  }
  // "--" is no entry of the table, so its line is written out here, and in the other listings too.
  // Its blanks are typed to match kHelpIndent and must change with it.
  text +=
      "  --                     end of options: every later argument is a list\n"
      "\n"
      "Options may stand before or after the lists; a long option may be shortened\n"
      "while it stays unambiguous (--dup), and takes its value as --opt=FILE or\n"
      "--opt FILE.\n"
      "\n"
      "The totals go to standard error as 'read N, unique N, duplicates N', with\n"
      "', left out N' when --exclude is given, ', set aside N' when items were\n"
      "set aside and ', rows N' (the records written as unique) with --rows.\n"
      "With --addresses, only text with one @, something on both sides and no\n"
      "blank, comma, quote or angle bracket is an address; anything else is set\n"
      "aside, never counted among the unique addresses. A cell, value or item may\n"
      "hold several addresses, separated by ';', ',', ':::' or blanks. A table row,\n"
      "card or entry without any address is set aside whole.\n"
      "\n"
      "Examples of what --addresses reads:\n"
      "  table  First Name,E-mail 1 - Value,E-mail 2 - Value\n"
      "         Anna,anna@example.org ::: anna@work.example,\n"
      "  vCard  BEGIN:VCARD / FN:Anna / EMAIL;TYPE=HOME:anna@example.org / END:VCARD\n"
      "  LDIF   dn: cn=Anna / mail: anna@example.org / mozillaSecondEmail: a@b.example\n"
      "  items  Anna Berg <anna@example.org>; mailto:bo@example.org?subject=hi\n"
      "Output files are replaced only once every output is complete, all together\n"
      "or not at all, keeping their mode, and never when one is a list read.\n"
      "Standard output, descriptors (/dev/fd/N) and pipes cannot be taken back:\n"
      "they are written last, once every file is in place. When the reader of\n"
      "one goes away (as 'head' does), the program ends quietly with status 0;\n"
      "when an output is therefore not written, it says so and ends with\n"
      "status 1.\n"
      "\n"
      "Exit status: 0 on success, 1 when a file cannot be read or written,\n"
      "2 on a usage error.\n";
  return text;
}

std::string manual_synopsis() {
  std::string out = ".SY nimbrel\\-dedupe\n";
  for (const OptionSpec& spec : kOptions) {
    if (spec.code == 'h' || spec.code == kVersion) continue;  // synopses of their own
    // One spelling is enough in a synopsis: the short one where there is one. manual_options()
    // gives them all.
    const std::string name = spec.short_name != 0 ? std::string("\\-") + spec.short_name
                                                  : "\\-\\-" + roff_escaped(spec.long_name);
    out += "[\\fB" + name + "\\fR";
    if (!spec.operand.empty()) out += " " + roff_operand(spec.operand);
    out += "]";
    if (spec.repeatable) out += "...";
    out += "\n";
  }
  // --help and --version follow as separate synopses because each is used alone; they are fixed
  // text, so renaming either in the table means changing it here too.
  out +=
      "[\\fB\\-\\-\\fR]\n"
      "[\\fIlist\\fR]...\n"
      ".YS\n"
      ".SY nimbrel\\-dedupe\n"
      ".B \\-\\-help\n"
      ".YS\n"
      ".SY nimbrel\\-dedupe\n"
      ".B \\-\\-version\n"
      ".YS\n";
  return out;
}

// Makes the text for the @OPTIONS@ line of the manual's template, one tagged paragraph for each
// option. The program that fills the template refuses a result with any line starting with '@', so
// no text here may produce one.
std::string manual_options() {
  std::string out;
  for (const OptionSpec& spec : kOptions) {
    // .TP takes the one line after it as the tag, so all spellings of an option are gathered in
    // heads and written as a single line.
    out += ".TP\n";
    std::string heads;
    const std::string operand = spec.operand.empty() ? "" : roff_operand(spec.operand);
    if (spec.short_name != 0) {
      heads += std::string("\\fB\\-") + spec.short_name + "\\fR";
      if (!operand.empty()) heads += " " + operand;
      heads += ", ";
    }
    heads += "\\fB\\-\\-" + roff_escaped(spec.long_name) + "\\fR";
    // An option with a value is shown in both ways of giving it. For "unique" the line reads: -o
    // file, --unique file, --unique=file.
    if (!operand.empty()) heads += " " + operand + ", \\fB\\-\\-" + roff_escaped(spec.long_name) + "=\\fR" + operand;
    out += heads + "\n";
    std::string sentence(spec.help);
    // The help texts start small and have no full stop, as --help shows them; the manual needs
    // full sentences. This is done before the markup, while the first character is still a letter
    // of the text and not a font escape.
    if (!sentence.empty() && sentence[0] >= 'a' && sentence[0] <= 'z') sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
    // A help text that already ends with a full stop does not get a second one.
    if (!sentence.ends_with('.')) sentence += '.';
    out += one_sentence_a_line(roff_sentence(sentence, spec));
    // The longer text is written as full sentences in the table and needs no such change.
    if (!spec.more.empty()) out += one_sentence_a_line(roff_sentence(spec.more, spec));
  }
  out +=
      ".TP\n"
      ".B \\-\\-\n"
      "End of options: every later argument is a list, even one that begins with\n"
      ".BR \\- .\n";
  return out;
}

// Makes three bash declarations: the options that take a file, those that take another value, and
// all words to offer. The texts go into the script without escaping, so names must stay free of
// quotes and other characters that the shell treats specially.
std::string completion_words() {
  // The blank at the start, with the one after each name, puts every name between blanks, so that
  // " --sheet " can be searched for without matching part of a longer name.
  std::string file_options = " ";
  std::string value_options = " ";
  std::string words;
  for (const OptionSpec& spec : kOptions) {
    const std::string name = "--" + std::string(spec.long_name);
    const std::string both = (spec.short_name != 0 ? std::string("-") + spec.short_name + " " : "") + name + " ";
    // The operand's exact spelling decides: only "FILE" puts an option among those that take a
    // file. A file operand under any other word would land among the other values.
    if (spec.operand == "FILE") {
      file_options += both;
    } else if (!spec.operand.empty()) {
      value_options += both;
    }
    // The '=' at the end marks a word that still needs its value, as in "--unique="; "--quiet"
    // stands without it.
    words += " " + name + (spec.operand.empty() ? "" : "=");
    if (spec.short_name != 0) words += std::string(" -") + spec.short_name;
  }
  // Each word was added with a blank before it; substr(1) drops the first, which relies on the
  // table not being empty.
  return "    local file_options='" + file_options + "'\n" + "    local value_options='" + value_options + "'\n" +
         "    local -a options=(" + words.substr(1) + ")\n";
}

// Makes the Markdown table that is set between the README's two markers. Each option takes one
// row, so a summary must not hold a line feed. The last row ends with one, which keeps the end
// marker on a line of its own.
std::string readme_list() {
  // A bar inside a cell, code spans included, would end the cell.
  const auto cell = [](std::string_view text) {
    std::string out;
    // "--column=NAME|N" is thus written as --column=NAME\|N and stays in its cell.
    for (const char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
    return out;
  };
  std::string out = "| option | what it does |\n|---|---|\n";
  for (const OptionSpec& spec : kOptions) {
    const std::string operand(spec.operand);
    std::string names;
    // The short form takes its value after a blank and the long one after '=': `-o FILE`,
    // `--unique=FILE`.
    if (spec.short_name != 0) names += std::string("`-") + spec.short_name + (operand.empty() ? "" : " " + operand) + "`, ";
    names += "`--" + std::string(spec.long_name) + (operand.empty() ? "" : "=" + operand) + "`";
    // cell() is applied to the names and the summary one by one; over the whole row it would also
    // escape the bars that part the cells.
    out += "| " + cell(names) + " | " + cell(spec.summary) + (spec.repeatable ? " (may be given several times)" : "") +
           " |\n";
  }
  out += "| `--` | end of options: every later argument is a list |\n";
  return out;
}

}  // namespace nimbrel::cli
