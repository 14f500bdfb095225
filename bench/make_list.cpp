// nimbrel-make-list: writes a deterministic, realistic e-mail address list for
// the benchmark. The same count and seed always give the same bytes, on any
// platform (no standard-library distributions are used).
//
// Usage: nimbrel-make-list [--plain | --table | --vcard] COUNT SEED OUTPUT
//
// About 30% of the addresses repeat an earlier one, most often in another
// case; about 20% of the new ones are in mixed case. Without --plain some
// items are quoted, some lines hold several items, some items are empty and
// some lines start with blanks or end with CR LF. With --plain the file holds
// exactly one address a line, LF-terminated, so that line-based tools count
// the same items as nimbrel-dedupe.
// With --table the file is a contacts export: the header "Email Address,
// First Name,Last Name,Added" and one CR LF row per address, the last name
// sometimes quoted with a comma in it.
// With --vcard the file holds COUNT vCard 3.0 contacts, CR LF, a blank line
// between them: a name, a phone and one address each, a tenth of them with
// a second, work address on a folded line.
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 96> kFirst = {
    "anna", "ben", "carla", "david", "emma", "felix", "greta", "hugo", "iris", "jonas",
    "kai", "lena", "marco", "nora", "olav", "paula", "quentin", "rosa", "sam", "tina",
    "umar", "vera", "wim", "xenia", "yusuf", "zoe", "adam", "bianca", "chen", "dana",
    "elias", "fatima", "george", "hanna", "ivan", "julia", "karim", "laura", "mateo", "nina",
    "oscar", "priya", "rafael", "sofia", "thomas", "ursula", "viktor", "wendy", "yara", "zeno",
    "alice", "bruno", "clara", "diego", "elena", "frank", "gina", "henrik", "ines", "jack",
    "katja", "liam", "maya", "noah", "olga", "pedro", "rita", "stefan", "tara", "uwe",
    "valentina", "william", "amir", "bea", "cyril", "daria", "emil", "flora", "gustav", "hilde",
    "isaac", "jana", "kofi", "lucia", "milan", "naomi", "otto", "pia", "ruben", "selma",
    "theo", "ulla", "vivian", "walter", "yoko", "zara"};

constexpr std::array<std::string_view, 96> kLast = {
    "berg", "hollis", "lopez", "okafor", "vogel", "smith", "quinn", "kim", "novak", "oduya",
    "lind", "brandt", "tanaka", "fitz", "strand", "demir", "west", "ruiz", "moreau", "holm",
    "adler", "schmidt", "rossi", "nguyen", "kowalski", "jensen", "garcia", "muller", "silva", "ivanova",
    "martin", "bernard", "costa", "haddad", "larsen", "petrov", "sato", "weber", "fischer", "romano",
    "dubois", "santos", "andersen", "wagner", "becker", "hoffmann", "keller", "richter", "wolf", "schulz",
    "nakamura", "chopra", "mensah", "osei", "baker", "carter", "evans", "harris", "lewis", "walker",
    "young", "wright", "hughes", "turner", "ward", "morris", "cooper", "reed", "bailey", "bell",
    "murphy", "kelly", "byrne", "ryan", "walsh", "doyle", "lynch", "meyer", "koch", "bauer",
    "klein", "zimmermann", "kruger", "hartmann", "lange", "werner", "krause", "lehmann", "kaiser", "fuchs",
    "peters", "scholz", "jung", "moller", "hahn", "schubert"};

// Invented domains; the first eight are drawn far more often, as in real lists.
constexpr std::array<std::string_view, 48> kDomains = {
    "postbox-mail.com", "inboxly-online.net", "mailcorner.org", "quickpost-mail.com",
    "letterhub-web.net", "northwindmail.com", "bluefeather-post.org", "citymail-online.net", "harborline.com", "greenvalley.org",
    "oakridge-mail.net", "silverbay.com", "riverstone.org", "sunfield-post.net", "maplewood.com",
    "lakeshore-mail.org", "pinecrest.net", "stonebridge.com", "fairhaven.org", "brightwater.net",
    "redcedar-mail.com", "westgate.org", "eastbrook.net", "highmoor.com", "lowmeadow.org",
    "coldspring-post.net", "ironhill.com", "goldleaf.org", "copperfield.net", "ashgrove-mail.com",
    "willowmere.org", "foxglove.net", "kingsford.com", "queensbury.org", "marblearch-mail.net",
    "seabreeze.com", "dunmore.org", "glenwood.net", "rosedale-post.com", "elmstreet.org",
    "thornbury.net", "ravenscar.com", "hawkesbury-mail.org", "falconridge.net", "wrenfield.com",
    "larkspur.org", "heronsgate.net", "kestrel-post.com"};

std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() { return splitmix64(state_); }
  // Uniform in [0, n), n > 0.
  std::uint64_t below(std::uint64_t n) {
    return next() % n;  // the bias is below 1e-15 for the small n used here
  }
  // True with probability percent / 1000.
  bool permille(unsigned percent) { return below(1000) < percent; }

 private:
  std::uint64_t state_;
};

void append_digits(std::string& out, Rng& rng, int min_digits, int max_digits) {
  const int n = min_digits + static_cast<int>(rng.below(static_cast<std::uint64_t>(max_digits - min_digits + 1)));
  for (int i = 0; i < n; ++i) out.push_back(static_cast<char>('0' + rng.below(10)));
}

void capitalize_words(std::string& s, std::size_t from, std::size_t to) {
  bool start = true;
  for (std::size_t i = from; i < to; ++i) {
    const char c = s[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (c >= 'a' && c <= 'z' && start) s[i] = static_cast<char>(c - 32);
    start = !letter;
  }
}

void upper(std::string& s, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (s[i] >= 'a' && s[i] <= 'z') s[i] = static_cast<char>(s[i] - 32);
  }
}

// Gives an address one of several case styles seen in real lists.
void recase(std::string& s, Rng& rng) {
  const std::size_t at = s.find('@');
  switch (rng.below(4)) {
    case 0: capitalize_words(s, 0, at); break;                       // Anna.Berg@...
    case 1: capitalize_words(s, 0, s.size()); break;                 // Anna.Berg@Postbox-Mail.Com
    case 2: upper(s, 0, s.size()); break;                            // ANNA.BERG@POSTBOX-MAIL.COM
    default: upper(s, at + 1, s.size()); break;                      // anna.berg@POSTBOX-MAIL.COM
  }
}

// The k-th new address, a function of (seed, k) alone so that a repeat can be
// made again without keeping the earlier addresses in memory.
std::string new_address(std::uint64_t seed, std::uint64_t k) {
  Rng rng(seed * 0x2545F4914F6CDD1DULL + k);
  rng.next();
  const std::string_view first = kFirst[rng.below(kFirst.size())];
  const std::string_view last = kLast[rng.below(kLast.size())];
  std::string s;
  s.reserve(48);
  switch (rng.below(8)) {
    case 0: s.append(first).append(".").append(last); break;
    case 1: s.append(first).append("_").append(last); append_digits(s, rng, 0, 3); break;
    case 2: s.append(first.substr(0, 1)).append(last); append_digits(s, rng, 1, 4); break;
    case 3: s.append(first).append(last); append_digits(s, rng, 0, 3); break;
    case 4: s.append(last).append(".").append(first); append_digits(s, rng, 0, 3); break;
    case 5: s.append(first).append(".").append(last); append_digits(s, rng, 2, 2); break;
    case 6:
      s.append(first).append(".").push_back(static_cast<char>('a' + rng.below(26)));
      s.append(".").append(last);
      break;
    default: s.append(first.substr(0, 1)).append(".").append(last); append_digits(s, rng, 1, 3); break;
  }
  // The number k keeps every new address distinct, so the share of
  // duplicates is the share of drawn repeats at every list size.
  s.append(std::to_string(k));
  s.push_back('@');
  s.append(rng.permille(600) ? kDomains[rng.below(8)] : kDomains[rng.below(kDomains.size())]);
  if (rng.permille(200)) recase(s, rng);
  return s;
}

int usage() {
  std::fputs("Usage: nimbrel-make-list [--plain | --table | --vcard] COUNT SEED OUTPUT\n", stderr);
  return 2;
}

template <class T>
bool parse_number(std::string_view text, T& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  bool plain = false;
  bool table = false;
  bool vcard = false;
  int first_arg = 1;
  if (argc > 1 && std::string_view(argv[1]) == "--plain") {
    plain = true;
    first_arg = 2;
  } else if (argc > 1 && std::string_view(argv[1]) == "--table") {
    table = true;
    first_arg = 2;
  } else if (argc > 1 && std::string_view(argv[1]) == "--vcard") {
    vcard = true;
    first_arg = 2;
  }
  if (argc - first_arg != 3) return usage();
  std::uint64_t count = 0;
  std::uint64_t seed = 0;
  if (!parse_number(argv[first_arg], count) || !parse_number(argv[first_arg + 1], seed)) return usage();
  const char* path = argv[first_arg + 2];

  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "nimbrel-make-list: %s: cannot create: %s\n", path, std::strerror(errno));
    return 1;
  }
  Rng rng(seed);
  std::uint64_t made = 0;  // new addresses so far
  std::string block;
  block.reserve((1 << 20) + 256);
  bool ok = true;
  if (table) block.append("Email Address,First Name,Last Name,Added\r\n");
  for (std::uint64_t i = 0; i < count && ok; ++i) {
    std::string address;
    // 30% drawn repeats; new addresses never collide.
    if (made > 0 && rng.permille(300)) {
      address = new_address(seed, rng.below(made));
      if (rng.permille(600)) recase(address, rng);  // often in another case
    } else {
      address = new_address(seed, made++);
    }
    if (table) {
      const std::string_view first = kFirst[rng.below(kFirst.size())];
      const std::string_view last = kFirst[rng.below(kFirst.size())];
      block.append(address).append(",").append(first).append(",");
      if (rng.permille(100)) {
        block.append("\"").append(last).append(", jr\"");
      } else {
        block.append(last);
      }
      block.append(",2024-0").push_back(static_cast<char>('1' + rng.below(9)));
      block.append("-1").push_back(static_cast<char>('0' + rng.below(10)));
      block.append("\r\n");
    } else if (vcard) {
      const std::string_view first = kFirst[rng.below(kFirst.size())];
      const std::string_view last = kLast[rng.below(kLast.size())];
      block.append("BEGIN:VCARD\r\nVERSION:3.0\r\nN:").append(last).append(";").append(first).append(";;;\r\n");
      block.append("FN:").append(first).append(" ").append(last).append("\r\n");
      block.append("TEL;TYPE=CELL:+47 9").append(std::to_string(1000000 + rng.below(8999999))).append("\r\n");
      block.append("EMAIL;TYPE=INTERNET,HOME:").append(address).append("\r\n");
      if (rng.permille(100)) {
        const std::string work = new_address(seed + 1, i);
        block.append("item1.EMAIL;TYPE=INTERNET,WORK:").append(work.substr(0, 20)).append("\r\n ");
        block.append(work.substr(20)).append("\r\n");
      }
      block.append("END:VCARD\r\n\r\n");
    } else if (plain) {
      block.append(address).push_back('\n');
    } else {
      if (rng.permille(20)) block.append(rng.permille(500) ? "  " : "\t");
      if (rng.permille(10)) {
        block.append("\"").append(address).append("\"");
      } else {
        block.append(address);
      }
      if (rng.permille(10)) block.append(rng.permille(500) ? "\n" : ", ,");  // an empty item
      if (i + 1 < count && rng.permille(30)) {
        block.append(", ");  // the next address on the same line
      } else {
        block.append(rng.permille(100) ? "\r\n" : "\n");
      }
    }
    if (block.size() >= (1 << 20)) {
      ok = std::fwrite(block.data(), 1, block.size(), file) == block.size();
      block.clear();
    }
  }
  if (ok) ok = std::fwrite(block.data(), 1, block.size(), file) == block.size();
  const int write_errno = errno;
  if (std::fclose(file) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "nimbrel-make-list: %s: cannot write: %s\n", path, std::strerror(write_errno ? write_errno : errno));
    std::remove(path);
    return 1;
  }
  return 0;
}
