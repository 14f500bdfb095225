// Saved mail read addresses-only: the address-list forms of mail headers,
// which headers are read and which never are, an mbox of three messages and
// its damage, a Maildir, and what a mail list refuses or is found to be.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "nimbrel/addresses.h"
#include "nimbrel/engine.h"
#include "nimbrel/error.h"
#include "nimbrel/records.h"
#include "nimbrel/run.h"
#include "temp_dir.h"

namespace nimbrel {
namespace {

using testing::TempDir;
using Strings = std::vector<std::string>;

ReadingOptions addresses_only(Strings headers = {}) {
  ReadingOptions options;
  options.mode = Reading::kAddresses;
  options.headers = std::move(headers);
  return options;
}

// Everything a list gives, record by record.
struct Read {
  Strings addresses;    // "line address"
  Strings set_aside;    // "line text"
  Strings warnings;     // "line message"
  // Byte offsets into the list, one entry in begins and one in ends for each record, so equal
  // indexes belong together. An end is the offset just past the record's last byte.
  std::vector<std::int64_t> begins;
  std::vector<std::int64_t> ends;
  ShapeKind kind = ShapeKind::kItems;
};

Read read_all(RecordReader& reader) {
  Read read;
  // The shape is settled once the reader is built, so it can be taken before any record is read.
  read.kind = reader.shape().kind;
  // One Record serves for the whole loop, so its texts are copied into strings before the next
  // call fills it again.
  Record record;
  while (reader.next(record)) {
    for (const TextAt& a : record.addresses) read.addresses.push_back(std::to_string(a.line) + " " + std::string(a.text));
    for (const TextAt& s : record.set_aside) read.set_aside.push_back(std::to_string(s.line) + " " + std::string(s.text));
    read.begins.push_back(record.begin);
    read.ends.push_back(record.end);
  }
  // Warnings belong to the reader and not to a record, so they are taken once next() has returned
  // false and the whole list has been read.
  for (const ListWarning& w : reader.warnings()) read.warnings.push_back(std::to_string(w.line) + " " + w.message);
  return read;
}

// No file called name has to exist, as the text comes from memory. The name still takes part in
// finding the shape and appears in errors.
Read read_text(const std::string& name, const std::string& text, Strings headers = {}) {
  RecordReader reader(name, text, addresses_only(std::move(headers)));
  return read_all(reader);
}

TEST(MailTest, HeaderFormsGiveTheirAddresses) {
  struct Case {
    const char* name;
    const char* message;
    Strings addresses;
    Strings set_aside;
  };
  const Case cases[] = {
      {"a quoted display name folded over two lines",
       "From: list@domain.com\r\nTo: \"Quoted\r\n Mailing List Two\" <two@domain.com>\r\nDate: Fri, 21 Nov 1997 09:55:06 "
       "-0600\r\n\r\nbody\r\n",
       {"1 list@domain.com", "2 two@domain.com"},
       {}},
      {"comments anywhere, an escaped parenthesis among them",
       "From: Pete(A wonderful \\) chap) <pete(his account)@silly.test(his host)>\nDate: x\n\n",
       {"1 pete@silly.test"},
       {}},
      {"a group, a member with a comment in its domain, an empty group",
       "Date: x\nTo: A Group(Some people)\n  :Chris Jones <c@(Chris's host.)public.example>,\n    joe@example.org,\n"
       " John <jdoe@one.test> (my dear friend); (the end of the group)\nCc: undisclosed-recipients:;\n\n",
       {"2 c@public.example", "2 joe@example.org", "2 jdoe@one.test"},
       {}},
      {"display names with commas, quoted or encoded",
       "From: \"Berg, Anna\" <anna@example.org>, =?UTF-8?Q?Lind=2C_Bo?= <bo@example.org>\nDate: x\n\n",
       {"1 anna@example.org", "1 bo@example.org"},
       {}},
      {"an encoded-word name and a UTF-8 header",
       "From: =?ISO-8859-1?Q?Keld_J=F8rn_Simonsen?= <keld@dkuug.dk>\n"
       "To: J\xC3\xB6rg M\xC3\xBCller <j\xC3\xB6rg@ex\xC3\xA4mple.de>\nDate: x\n\n",
       {"1 keld@dkuug.dk", "2 j\xC3\xB6rg@ex\xC3\xA4mple.de"},
       {}},
      {"an obsolete route, and a name before the colon's blanks",
       "Date: x\nTO : <@route.example,@b.example:user@host.example>\n\n",
       {"2 user@host.example"},
       {}},
      {"Bcc, Sender, Reply-To and the Resent- forms",
       "From: a@x.example\nSender: s@x.example\nReply-To: r@x.example\nBcc: hidden@x.example\n"
       "Resent-From: rf@x.example\nResent-To: rt@x.example\nResent-Bcc: rb@x.example\n\n",
       {"1 a@x.example", "2 s@x.example", "3 r@x.example", "4 hidden@x.example", "5 rf@x.example",
        "6 rt@x.example", "7 rb@x.example"},
       {}},
      {"no other header, and no body, gives an address",
       "Return-Path: <bounce@lists.example>\n"
       "Received: from mx.example by in.example for <rcpt@example.org>; Fri, 21 Nov 1997\n"
       "Authentication-Results: mx.example;\n smtp.mail=test@lindsaar.net\n"
       "Message-ID: <5678.21-nov-1997@example.com>\nIn-Reply-To: <1234@local.machine.example>\n"
       "References: <1234@local.machine.example>\nList-Unsubscribe: <mailto:leave@lists.example>\n"
       "Delivered-To: me@example.org\nSubject: write to subject@example.org\n"
       "From: John Doe <jdoe@machine.example>\n\n"
       "Write to body@example.org.\n\n---------- Forwarded message ---------\nFrom: inner@example.org\n"
       "To: inner2@example.org\n",
       {"11 jdoe@machine.example"},
       {}},
      {"a mailbox without a domain is set aside, its neighbours read",
       "From: a@x.example\nTo: John, b@x.example\nCc: Name <bad@>\n\n",
       {"1 a@x.example", "2 b@x.example"},
       {"2 John", "3 Name <bad@>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read read = read_text("message.eml", c.message);
    EXPECT_EQ(read.kind, ShapeKind::kMail);
    EXPECT_EQ(read.addresses, c.addresses);
    EXPECT_EQ(read.set_aside, c.set_aside);
    EXPECT_EQ(read.warnings, Strings{});
    // However many headers and addresses it has, a single message is one record.
    EXPECT_EQ(read.begins.size(), 1u);
  }
}

// Headers that are asked for replace the default ones, so From gives nothing here. Their names
// match without regard to case or to blanks around them.
TEST(MailTest, HeadersChosenReplaceTheAddressHeaders) {
  const std::string message =
      "Delivered-To: me@example.org\nX-Original-To: Me <me.too@example.org>\nFrom: a@x.example\n\n";
  EXPECT_EQ(read_text("m.eml", message, {"delivered-to", " X-Original-To "}).addresses,
            (Strings{"1 me@example.org", "2 me.too@example.org"}));
  // The text names the headers that were looked for, not those the message has, and stands at the
  // message's first line.
  EXPECT_EQ(read_text("m.eml", message, {"Cc"}).set_aside, Strings{"1 a message without an address in the Cc header"});

  // An empty headers list stands for the default set, which the description sums up as From, To
  // and Cc.
  ListShape shape;
  shape.kind = ShapeKind::kMail;
  EXPECT_EQ(describe(shape), "mail messages: the From, To and Cc headers");
  shape.headers = {"From", "Delivered-To", "X-Original-To"};
  EXPECT_EQ(describe(shape), "mail messages: the From, Delivered-To and X-Original-To headers");
}

// Three messages: a quoted ">From " body line, a body line that only looks
// like a header, CR LF in the last.
const char kMbox[] =
    "From alice@example.org Thu Dec 17 10:00:00 2026\n"   // 1
    "From: Alice <alice@example.org>\n"
    "To: bob@example.org\n"
    "\n"
    "Hello Bob,\n"                                           // 5
    ">From the start, this line is quoted.\n"
    "To: not-read@example.org\n"
    "\n"
    "From bob@example.org Thu Dec 17 11:00:00 2026\n"     // 9
    "From: bob@example.org\n"
    "To: \"Alice\" <alice@example.org>,\n"
    "  carol@example.org\n"
    "\n"
    "From carol@example.org Thu Dec 17 12:00:00 2026\r\n" // 14
    "From: carol@example.org\r\n"
    "Cc: dave@example.org\r\n"
    "\r\n"
    "Bye\r\n";

TEST(MailTest, MboxGivesAMessageARecord) {
  const Read read = read_text("box", kMbox);
  EXPECT_EQ(read.kind, ShapeKind::kMail);
  EXPECT_EQ(read.addresses, (Strings{"2 alice@example.org", "3 bob@example.org", "10 bob@example.org",
                                     "11 alice@example.org", "11 carol@example.org", "15 carol@example.org",
                                     "16 dave@example.org"}));
  EXPECT_EQ(read.warnings, Strings{});
  // The records cover the mbox, each from its "From " line on.
  const std::string text = kMbox;
  // The headers have a colon after "From", so these searches cannot stop at one and land on the
  // separator lines.
  EXPECT_EQ(read.begins, (std::vector<std::int64_t>{0, static_cast<std::int64_t>(text.find("From bob")),
                                                     static_cast<std::int64_t>(text.find("From carol"))}));
  // Each record ends where the next begins and the last at the end of the text, so no byte is
  // skipped or counted twice.
  EXPECT_EQ(read.ends, (std::vector<std::int64_t>{read.begins[1], read.begins[2], static_cast<std::int64_t>(text.size())}));
}

// Damage raises no error in these cases: the reader goes on and gives what it can. Not every kind
// is warned about, either. "Frm b Thu" is plain body text to the reader, so the message after it
// is passed over silently as more of the first one's body.
TEST(MailTest, DamagedMailIsReadAsFarAsItGoesAndNamed) {
  struct Case {
    const char* name;
    const char* list;
    std::string text;
    Strings addresses;
    Strings set_aside;
    Strings warnings;
  };
  const Case cases[] = {
      {"a separator without the blank line before it",
       "box.mbox",
       "From a Thu\nFrom: a@x.example\n\nbody\nFrom b Thu\nFrom: b@x.example\n\n",
       {"2 a@x.example", "6 b@x.example"},
       {},
       {"5 no blank line stands before this message's \"From \" line"}},
      {"a damaged separator: the message before it runs on to the next one",
       "box.mbox",
       "From a Thu\nFrom: a@x.example\n\nbody\nFrm b Thu\nFrom: lost@x.example\n\nFrom c Thu\nTo: c@x.example\n",
       {"2 a@x.example", "9 c@x.example"},
       {},
       {}},
      {"a message without headers, between two with",
       "box.mbox",
       "From a Thu\nFrom: a@x.example\n\nFrom b Thu\n\nbody only\n\nFrom c Thu\nTo: c@x.example\n",
       {"2 a@x.example", "9 c@x.example"},
       {"4 a message without headers"},
       {"5 this message has no header; nothing is read from it"}},
      {"a line that is no header ends the headers",
       "m.eml",
       "From: a@x.example\nthis is no header\nTo: body@x.example\n",
       {"1 a@x.example"},
       {},
       {"2 this line is no header field, so the message's headers end before it"}},
      {"a header of absurd length is cut",
       "m.eml",
       "Date: x\nTo: first@x.example" + std::string(3 << 20, ' ') + ", late@x.example\nCc: c@x.example\n\n",
       {"2 first@x.example", "3 c@x.example"},
       {},
       {"2 this header is longer than 1 MiB; only its first 1 MiB are read"}},
      {"a message without any address",
       "m.eml",
       "Subject: hi\nDate: x\n\nbody\n",
       {},
       {"1 a message without an address in the From, To and Cc headers"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read read = read_text(c.list, c.text);
    EXPECT_EQ(read.addresses, c.addresses);
    // Set-aside texts and warnings are separate: a message without any address is only set aside,
    // while one without headers gives both.
    EXPECT_EQ(read.set_aside, c.set_aside);
    EXPECT_EQ(read.warnings, c.warnings);
  }
}

// Under the name list.txt the content alone decides. A word and a colon are not enough, as
// "Email:" followed by "Name:" stays a list of items, and "From alice, with love" is no separator
// line. An empty text has nothing to go by, so there the .mbox ending decides.
TEST(MailTest, ShapeIsFoundByContentAndName) {
  struct Case {
    const char* name;
    const char* text;
    ShapeKind kind;
  };
  const Case cases[] = {
      {"list.txt", "From: a@x.example\nDate: x\n\n", ShapeKind::kMail},
      {"list.txt", "From a@x.example Thu Dec 17\nTo: b@x.example\n", ShapeKind::kMail},
      {"list.txt", "Received: from x\n\tby y\nX-Other: z\n", ShapeKind::kMail},
      {"list.txt", "mailto:a@x.example\nb@x.example\n", ShapeKind::kItems},
      {"list.txt", "Email: a@x.example\nName: Anna\n\n", ShapeKind::kItems},
      {"list.txt", "From alice, with love\n", ShapeKind::kItems},
      {"list.mbox", "", ShapeKind::kMail},
  };
  for (const Case& c : cases) {
    // The trace shows the text because most cases share one name.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_text(c.name, c.text).kind, c.kind);
  }
  // An .eml name with other content is a format error; the reader does not fall back to a list of
  // items.
  try {
    read_text("notes.eml", "Dear Anna,\nsee you\n");
    ADD_FAILURE() << "read as mail";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kFormat);
    EXPECT_EQ(std::string(e.what()),
              "notes.eml: is not mail: it starts with neither a header field nor an mbox \"From \" line");
  }
  // The classic reading is not changed by any of it.
  RecordReader classic("m.eml", "From: a@x.example\n", ReadingOptions{});
  EXPECT_EQ(classic.shape().kind, ShapeKind::kItems);
}

// A Maildir with three messages to read, two in cur and one in new. Beside them stand things that
// must be passed over: a hidden file, a message still in tmp and a folder inside cur.
class MaildirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // create_directory makes one level at a time, so the empty name, which is the box itself,
    // comes first and /cur comes before /cur/sub.
    for (const char* d : {"", "/cur", "/new", "/tmp", "/cur/sub"}) std::filesystem::create_directory(box_ + d);
    // Moved from an mbox, with its "From " line.
    dir_.write("box/new/1700000300.M3P3.host", "From c@x.example Thu Dec 17\nFrom: c@x.example\nDate: x\n\n");
    // The same address twice, differing only in case, to show where duplicates are kept and where
    // they are dropped.
    dir_.write("box/cur/1700000100.M1P1.host:2,S", "Date: x\nTo: a@x.example, A@X.example\n\n");
    dir_.write("box/cur/1700000200.M2P2.host:2,RS", "Subject: none\n\n");
    dir_.write("box/cur/.hidden", "From: hidden@x.example\n\n");
    dir_.write("box/tmp/1700000400.M4P4.host", "From: in-delivery@x.example\n\n");
  }

  TempDir dir_;
  // Built from dir_, which therefore has to be declared before it.
  const std::string box_ = dir_.file("box");
};

TEST_F(MaildirTest, MessagesOfCurAndNewInNameOrder) {
  AddressesRead read;
  RunLists store;
  SeenSet seen;
  reset_run(store, seen);
  const std::int32_t n = load_addresses(store, box_, addresses_only(), read, null_event_pump());
  // The count is of addresses, not messages: two from the first message, none from the second and
  // one from the third.
  EXPECT_EQ(n, 3);
  EXPECT_EQ(store.entries.read(0), "a@x.example");
  EXPECT_EQ(store.entries.read(1), "a@x.example");
  EXPECT_EQ(store.entries.read(2), "c@x.example");
  ASSERT_EQ(read.set_aside.size(), 1u);
  // The path is that of the message's own file inside the folder, and the line is counted within
  // that file.
  EXPECT_EQ(set_aside_line(read.set_aside[0]),
            box_ + "/cur/1700000200.M2P2.host:2,RS:1: a message without an address in the From, To and Cc headers");

  const ListForm form = detect_list_form(box_);
  EXPECT_EQ(form.kind, ListForm::Kind::kMail);
  EXPECT_EQ(form.found, "mail messages: the From, To and Cc headers");
}

// Without options run_lists reads the classic way and refuses the folder.
TEST_F(MaildirTest, OnlyTheAddressesReadingTakesAFolder) {
  SeenSet seen;
  try {
    run_lists({box_}, seen, null_progress_sink(), null_event_pump());
    ADD_FAILURE() << "a Maildir read the classic way";
  } catch (const RunError& e) {
    EXPECT_EQ(e.paths(), Strings{box_});
    EXPECT_EQ(e.reason(), "is a Maildir folder, which only the reading of addresses takes");
  }
  // Whole messages are no rows: asked for, the run stops naming the list.
  RunOptions options;
  options.reading = addresses_only();
  // kRequire makes the lack of rows an error, whereas kOffer below lets the run finish and only
  // records why there are none.
  options.rows = RowKeeping::kRequire;
  try {
    run_lists({box_}, seen, null_progress_sink(), null_event_pump(), options);
    ADD_FAILURE() << "rows of mail";
  } catch (const RunError& e) {
    EXPECT_EQ(e.reason(), "holds mail messages, which are not written back as rows; read it without --rows");
  }
  options.rows = RowKeeping::kOffer;
  const auto outcome = run_lists({box_}, seen, null_progress_sink(), null_event_pump(), options);
  EXPECT_EQ(outcome->lists.unique_addresses.upper_bound(), 2);
  ASSERT_NE(outcome->rows, nullptr);
  EXPECT_FALSE(outcome->rows->kept());
  EXPECT_EQ(outcome->rows->why_not(), box_ + " holds mail messages, which are not written back as rows");
}

}  // namespace
}  // namespace nimbrel
