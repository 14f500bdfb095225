// What a screen reader gets from the real program over AT-SPI, during a real
// scan: the progress bar's value (its Value interface) rises from 0 to 100
// and value-changed events arrive while the run goes on, and a repeat row's
// description names the line and list of the repeat and of its first
// occurrence. This test is the screen reader: it asks the accessibility bus
// as one does, and presses the wizard's buttons through their actions.
//
// Runs on an X server of its own under openbox, in a D-Bus session of its own
// (dbus-run-session), where the session bus starts the accessibility bus on
// demand (at-spi2-core). Every wait is bounded.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace {

// How long one call on the bus may take before the test gives up on it.
constexpr int kCallMs = 5000;
// How long the program may take to start, and a run to end.
constexpr int kStartMs = 30000;
constexpr int kRunMs = 60000;

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
// A bit of the first word of GetState's answer (AT-SPI's state numbers).
constexpr quint32 kShowing = 1u << 25;

// An object on the accessibility bus: the connection that serves it and
// its path.
struct Ref {
  QString service;
  QString path;
  bool null() const { return path.isEmpty() || path == QLatin1String("/org/a11y/atspi/null"); }
};

std::vector<Ref> refs_of(const QVariant& value) {
  std::vector<Ref> refs;
  const QDBusArgument argument = value.value<QDBusArgument>();
  argument.beginArray();
  while (!argument.atEnd()) {
    Ref ref;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> ref.service >> path;
    argument.endStructure();
    ref.path = path.path();
    refs.push_back(ref);
  }
  argument.endArray();
  return refs;
}

Ref ref_of(const QVariant& value) {
  Ref ref;
  QDBusObjectPath path;
  const QDBusArgument argument = value.value<QDBusArgument>();
  argument.beginStructure();
  argument >> ref.service >> path;
  argument.endStructure();
  ref.path = path.path();
  return ref;
}

// The accessibility bus as a screen reader sees it.
class Bus {
 public:
  explicit Bus(QDBusConnection connection) : bus_(std::move(connection)) {}

  QDBusConnection& connection() { return bus_; }

  // The answer's arguments, or nothing when the call failed or took too long.
  std::optional<QList<QVariant>> call(const Ref& at, const char* interface, const char* method,
                                      const QList<QVariant>& arguments = {}) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(at.service, at.path, QLatin1String(interface), QLatin1String(method));
    message.setArguments(arguments);
    const QDBusMessage reply = bus_.call(message, QDBus::Block, kCallMs);
    if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
    return reply.arguments();
  }

  QVariant property(const Ref& at, const char* interface, const char* name) {
    const auto reply = call(at, kProperties, "Get", {QLatin1String(interface), QLatin1String(name)});
    if (!reply || reply->isEmpty()) return {};
    return reply->first().value<QDBusVariant>().variant();
  }

  QString name(const Ref& at) { return property(at, kAccessible, "Name").toString(); }
  QString description(const Ref& at) { return property(at, kAccessible, "Description").toString(); }
  int child_count(const Ref& at) { return property(at, kAccessible, "ChildCount").toInt(); }

  QString role(const Ref& at) {
    const auto reply = call(at, kAccessible, "GetRoleName");
    return reply && !reply->isEmpty() ? reply->first().toString() : QString();
  }

  bool showing(const Ref& at) {
    const auto reply = call(at, kAccessible, "GetState");
    if (!reply || reply->isEmpty()) return false;
    QList<quint32> words;
    reply->first().value<QDBusArgument>() >> words;
    return !words.isEmpty() && (words.first() & kShowing) != 0;
  }

  QStringList interfaces(const Ref& at) {
    const auto reply = call(at, kAccessible, "GetInterfaces");
    return reply && !reply->isEmpty() ? reply->first().toStringList() : QStringList();
  }

  std::vector<Ref> children(const Ref& at) {
    const auto reply = call(at, kAccessible, "GetChildren");
    return reply && !reply->isEmpty() ? refs_of(reply->first()) : std::vector<Ref>();
  }

  Ref child_at(const Ref& at, int index) {
    const auto reply = call(at, kAccessible, "GetChildAtIndex", {index});
    return reply && !reply->isEmpty() ? ref_of(reply->first()) : Ref();
  }

  // The first showing object under `root`, depth first, for which `wanted`
  // holds. Lists and tables are not entered: their rows are many.
  std::optional<Ref> find(const Ref& root, const std::function<bool(const Ref&, const QString& role)>& wanted) {
    const QString role_name = role(root);
    if (!showing(root)) return std::nullopt;
    if (wanted(root, role_name)) return root;
    if (role_name == QLatin1String("list") || role_name == QLatin1String("table")) return std::nullopt;
    for (const Ref& child : children(root)) {
      if (auto found = find(child, wanted)) return found;
    }
    return std::nullopt;
  }

  std::optional<Ref> find(const Ref& root, const QString& role_name, const QString& name_text) {
    return find(root, [&](const Ref& at, const QString& role) { return role == role_name && name(at) == name_text; });
  }

  // Presses `button` through its action named "Press".
  bool press(const Ref& button) {
    const auto actions = call(button, "org.a11y.atspi.Action", "GetActions");
    if (!actions || actions->isEmpty()) return false;
    const QDBusArgument list = actions->first().value<QDBusArgument>();
    int index = -1;
    list.beginArray();
    for (int i = 0; !list.atEnd(); ++i) {
      QString name, description, keys;
      list.beginStructure();
      list >> name >> description >> keys;
      list.endStructure();
      if (index < 0 && name == QLatin1String("Press")) index = i;
    }
    list.endArray();
    if (index < 0) return false;
    const auto done = call(button, "org.a11y.atspi.Action", "DoAction", {index});
    return done && !done->isEmpty() && done->first().toBool();
  }

 private:
  QDBusConnection bus_;
};

// Counts the value-changed events of one object.
class ValueEvents final : public QObject {
  Q_OBJECT

 public:
  ValueEvents(QDBusConnection& bus, Ref object) : object_(std::move(object)) {
    connected = bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                            QStringLiteral("PropertyChange"), this, SLOT(property_change(QDBusMessage)));
  }

  bool connected = false;
  int count = 0;

 public slots:
  void property_change(const QDBusMessage& message) {
    if (message.service() != object_.service || message.path() != object_.path) return;
    if (!message.arguments().isEmpty() && message.arguments().first().toString() == QLatin1String("accessible-value")) {
      ++count;
    }
  }

 private:
  Ref object_;
};

// The list the scan reads: kCount addresses a1@… to aN@…, one a line, with
// a copy of a(k/5) after each a(k) whose k is a multiple of 5. The repeat
// of aj is then on line 6j, and aj itself on line j + (j - 1) / 5.
constexpr int kCount = 2000000;
qint64 first_line(qint64 j) { return j + (j - 1) / 5; }
qint64 repeat_line(qint64 j) { return 6 * j; }

bool write_list(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QByteArray text;
  text.reserve(1 << 22);
  for (int k = 1; k <= kCount; ++k) {
    text += "a" + QByteArray::number(k) + "@example.org\n";
    if (k % 5 == 0) text += "a" + QByteArray::number(k / 5) + "@example.org\n";
    if (text.size() > (1 << 22) - 64) {
      if (file.write(text) != text.size()) return false;
      text.clear();
    }
  }
  return file.write(text) == text.size() && file.flush();
}

}  // namespace

class tst_atspi : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QDBusConnection session = QDBusConnection::sessionBus();
    QVERIFY2(session.isConnected(), "no D-Bus session bus: run this under dbus-run-session");
    // What a screen reader does when it starts: turn accessibility on and
    // ask where the accessibility bus is (which starts it).
    QDBusMessage enable =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QLatin1String(kProperties), QStringLiteral("Set"));
    enable.setArguments(
        {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"), QVariant::fromValue(QDBusVariant(true))});
    const QDBusMessage enabled = session.call(enable, QDBus::Block, kStartMs);
    QVERIFY2(
        enabled.type() == QDBusMessage::ReplyMessage,
        qPrintable(QStringLiteral("the accessibility bus did not start (at-spi2-core): ") + enabled.errorMessage()));
    const QDBusMessage address =
        session.call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                    QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
                     QDBus::Block, kCallMs);
    QVERIFY2(address.type() == QDBusMessage::ReplyMessage && !address.arguments().isEmpty(),
             qPrintable(address.errorMessage()));
    bus_.emplace(QDBusConnection::connectToBus(address.arguments().first().toString(), QStringLiteral("a11y")));
    QVERIFY2(bus_->connection().isConnected(), "cannot connect to the accessibility bus");
    // Programs send the events that some listener has asked the registry for.
    const auto registered = bus_->call(
        {QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry")},
        "org.a11y.atspi.Registry", "RegisterEvent", {QStringLiteral("object:property-change:accessible-value")});
    QVERIFY2(registered.has_value(), "the accessibility registry did not answer");
    QVERIFY(dir_.isValid());
  }

  void cleanupTestCase() { end_program(); }

  void progress_and_repeat_rows_over_atspi() {
    const QString list = dir_.filePath(QStringLiteral("list.txt"));
    QVERIFY2(write_list(list), "cannot write the list");
    program_.setProcessChannelMode(QProcess::ForwardedChannels);
    program_.start(QStringLiteral(NIMBREL_APP), {list});
    QVERIFY2(program_.waitForStarted(kStartMs), "the program did not start");

    // The program's root, once it has joined the accessibility bus.
    Ref app;
    const Ref registry{QStringLiteral("org.a11y.atspi.Registry"), QLatin1String(kRootPath)};
    const auto joined = [&] {
      for (const Ref& child : bus_->children(registry)) {
        if (bus_->connection().interface()->servicePid(child.service).value() == quint32(program_.processId())) {
          app = child;
          return true;
        }
      }
      return false;
    };
    QVERIFY2(QTest::qWaitFor(joined, kStartMs), "the program never joined the accessibility bus");

    // Next on the introduction, the options and the file pages (the list is
    // chosen ahead from the command line), as a screen-reader user presses
    // them, each on the page then showing.
    std::optional<Ref> button;
    for (int page = 0; page < 3; ++page) {
      QVERIFY2(
          QTest::qWaitFor(
              [&] {
                return (button = bus_->find(app, QStringLiteral("push button"), QStringLiteral("Next >"))).has_value();
              },
              kStartMs),
          qPrintable(QStringLiteral("no Next > button showing on page %1").arg(page + 1)));
      QVERIFY(bus_->press(*button));
      // The pressed button's page goes away before the next one's is sought.
      QVERIFY(QTest::qWaitFor([&] { return !bus_->showing(*button); }, kStartMs));
    }

    std::optional<Ref> bar;
    QVERIFY2(
        QTest::qWaitFor(
            [&] {
              return (bar = bus_->find(
                          app, [](const Ref&, const QString& role) { return role == QLatin1String("progress bar"); }))
                  .has_value();
            },
            kStartMs),
        "no progress bar showing on the scan page");
    QVERIFY2(bus_->interfaces(*bar).contains(QStringLiteral("org.a11y.atspi.Value")), "the bar has no Value interface");
    const auto value = [&] { return bus_->property(*bar, "org.a11y.atspi.Value", "CurrentValue"); };
    QCOMPARE(bus_->property(*bar, "org.a11y.atspi.Value", "MinimumValue").toDouble(), 0.0);
    QCOMPARE(bus_->property(*bar, "org.a11y.atspi.Value", "MaximumValue").toDouble(), 100.0);
    QCOMPARE(value().toDouble(), 0.0);

    ValueEvents events(bus_->connection(), *bar);
    QVERIFY(events.connected);
    std::optional<Ref> scan = bus_->find(app, QStringLiteral("push button"), QStringLiteral("Scan"));
    QVERIFY2(scan.has_value(), "no Scan button showing");
    QVERIFY(bus_->press(*scan));

    // The value as a screen reader reads it while the run goes on, until the
    // bar is full (it stays so once the results are up).
    std::vector<double> values{0.0};
    const QDeadlineTimer deadline(kRunMs);
    while (values.back() != 100.0 && !deadline.hasExpired()) {
      QCoreApplication::processEvents();  // takes in the events that came
      const QVariant now = value();
      if (now.isValid() && values.back() != now.toDouble()) values.push_back(now.toDouble());
    }
    // Each change read was announced; its event may still be on its way.
    const int changes = int(values.size()) - 1;
    (void)QTest::qWaitFor([&] { return events.count >= changes; }, kCallMs);
    QString seen;
    for (double v : values) seen += QString::number(v) + QLatin1Char(' ');
    qInfo("values read: %s; value-changed events: %d", qPrintable(seen), events.count);

    QVERIFY2(values.back() == 100.0, qPrintable(QStringLiteral("the bar never read 100: ") + seen));
    QVERIFY2(std::is_sorted(values.begin(), values.end()), qPrintable(QStringLiteral("the value fell: ") + seen));
    QVERIFY2(changes >= 3, qPrintable(QStringLiteral("fewer than 2 values read between 0 and 100: ") + seen));
    QVERIFY2(events.count >= changes,
             qPrintable(QStringLiteral("%1 changes read, %2 value-changed events").arg(changes).arg(events.count)));

    // The first repeat row's description: where it and its first occurrence
    // are, by line and list.
    std::optional<Ref> repeats;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                   return (repeats = bus_->find(app, QStringLiteral("list"), QStringLiteral("Duplicate addresses")))
                       .has_value();
                 },
                 kRunMs),
             "the results' repeat list never showed");
    const Ref row = bus_->child_at(*repeats, 0);
    QVERIFY(!row.null());
    const QString address = bus_->name(row);
    QVERIFY2(address.startsWith(QLatin1Char('a')) && address.endsWith(QLatin1String("@example.org")),
             qPrintable(address));
    bool number = false;
    const qint64 j = address.mid(1, address.indexOf(QLatin1Char('@')) - 1).toLongLong(&number);
    QVERIFY2(number && j >= 1, qPrintable(address));
    QCOMPARE(bus_->description(row), QStringLiteral("This repeat: line %1 of %2\nFirst occurrence: line %3 of %2")
                                         .arg(repeat_line(j))
                                         .arg(list)
                                         .arg(first_line(j)));
  }

 private:
  void end_program() {
    if (program_.state() == QProcess::NotRunning) return;
    program_.terminate();
    if (!program_.waitForFinished(10000)) {
      program_.kill();
      program_.waitForFinished(5000);
    }
  }

  std::optional<Bus> bus_;
  QTemporaryDir dir_;
  QProcess program_;
};

QTEST_GUILESS_MAIN(tst_atspi)
#include "tst_atspi.moc"
