// Build-time check of the payload torrent: the whole file must be valid
// bencoding, a dictionary whose "info" dictionary has a "name" string.
// Prints the name and exits 0, or prints the reason and exits 1.
// Standalone on purpose: it runs at configure time, before anything is built.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

namespace {

// The exit codes that configure reads.
constexpr int kExitNamed = 0;    // the torrent's name is printed
constexpr int kExitRefused = 1;  // the reason is printed

// A cursor over the whole file's bytes. Each parse method starts at pos and, on success, leaves
// pos just behind what it read. After a failure the position and depth are not restored, so the
// caller must stop. The text is held by reference and must outlive the reader.
struct Reader {
    const std::string& data;
    std::size_t pos = 0;
    int depth = 0;
    std::string error;

    bool fail(const std::string& why) {
        // The first reason is kept, since it is the closest to the fault. Returning false lets
        // callers report and fail in one statement.
        if (error.empty()) error = why + " at byte " + std::to_string(pos);
        return false;
    }
    bool integer() {  // after 'i'
        std::size_t start = pos;
        if (pos < data.size() && data[pos] == '-') ++pos;
        std::size_t digits = pos;
        while (pos < data.size() && data[pos] >= '0' && data[pos] <= '9') ++pos;
        if (pos == digits) return fail("integer without digits");
        if (data[digits] == '0' && pos - digits > 1) return fail("integer with leading zero");
        // For "i-0e" the sign is at start and the zero at digits, so it is refused; "i0e" passes.
        // The leading zero test above has already refused "i03e", where two digits begin with 0.
        if (data[start] == '-' && data[digits] == '0') return fail("negative zero");
        if (pos >= data.size() || data[pos] != 'e') return fail("unterminated integer");
        ++pos;
        return true;
    }
    // Reads a length, a colon and that many raw bytes: "4:name" gives "name", and "0:" gives an
    // empty string, which differs from the nullopt of a failure.
    std::optional<std::string> string() {
        std::size_t length = 0;
        std::size_t digits = pos;
        while (pos < data.size() && data[pos] >= '0' && data[pos] <= '9') {
            // Testing before each multiplication keeps a long run of digits from overflowing the
            // length. In a 20-byte file, "999:" stops at the third digit, when the length is
            // already 99.
            if (length > data.size()) { fail("string length too large"); return std::nullopt; }
            length = length * 10 + std::size_t(data[pos] - '0');
            ++pos;
        }
        if (pos == digits) { fail("expected a string"); return std::nullopt; }
        if (pos >= data.size() || data[pos] != ':') { fail("string length without ':'"); return std::nullopt; }
        ++pos;
        // Subtracting from the size, rather than adding length to pos, cannot wrap, because pos is
        // at most the size here.
        if (length > data.size() - pos) { fail("string runs past the end"); return std::nullopt; }
        std::string value = data.substr(pos, length);
        pos += length;
        return value;
    }
    // Parses one value. When 'name' is given and the value is a dictionary,
    // its "name" string (if any) is stored there.
    bool value(std::string* infoName, std::string* nameOut) {
        if (pos >= data.size()) return fail("unexpected end");
        // Lists and dictionaries recurse, so the limit keeps a deeply nested file from exhausting
        // the stack. The value at level 101 is refused, whatever its type.
        if (++depth > 100) return fail("nesting too deep");
        bool ok = true;
        char c = data[pos];
        if (c == 'i') { ++pos; ok = integer(); }
        else if (c == 'l') {
            ++pos;
            while (ok && pos < data.size() && data[pos] != 'e') ok = value(nullptr, nullptr);
            if (ok && pos >= data.size()) ok = fail("unterminated list");
            if (ok) ++pos;
        } else if (c == 'd') {
            ++pos;
            std::string previous;
            bool first = true;
            while (ok && pos < data.size() && data[pos] != 'e') {
                auto key = string();
                if (!key) { ok = false; break; }
                // Keys must rise strictly in byte order, so a repeated key is refused too. The
                // flag is needed because an empty first key would otherwise count as equal to the
                // empty starting value.
                if (!first && *key <= previous) { ok = fail("dictionary keys not sorted"); break; }
                first = false;
                previous = *key;
                // A "name" that is not a string falls through to the last branch: it is still
                // checked as bencoding, but the result stays empty.
                if (nameOut && *key == "name" && pos < data.size() && data[pos] >= '0' && data[pos] <= '9') {
                    auto name = string();
                    if (!name) { ok = false; break; }
                    *nameOut = *name;
                } else if (infoName && *key == "info") {
                    if (pos >= data.size() || data[pos] != 'd') { ok = fail("\"info\" is not a dictionary"); break; }
                    // The target moves from the first parameter to the second one level down. Only
                    // a "name" directly inside the outermost "info" is stored; one in a deeper
                    // dictionary is parsed and ignored.
                    ok = value(nullptr, infoName);
                } else {
                    ok = value(nullptr, nullptr);
                }
            }
            // The loop also ends at the end of the data, so the closing 'e' must be confirmed
            // before it is skipped.
            if (ok && pos >= data.size()) ok = fail("unterminated dictionary");
            if (ok) ++pos;
        } else if (c >= '0' && c <= '9') {
            ok = string().has_value();
        } else {
            ok = fail(std::string("unexpected character '") + c + "'");
        }
        --depth;
        return ok;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cout << "usage: torrent_name_check FILE\n";
        return kExitRefused;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cout << "cannot open the file\n";
        return kExitRefused;
    }
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The parser accepts any kind of value at the top, so the demand for a dictionary is made
    // here.
    if (data.empty() || data[0] != 'd') {
        std::cout << "not a bencoded dictionary\n";
        return kExitRefused;
    }
    Reader reader{data};
    std::string name;
    if (!reader.value(&name, nullptr)) {
        std::cout << "invalid bencoding: " << reader.error << "\n";
        return kExitRefused;
    }
    // Parsing stops at the 'e' that closes the outer dictionary, so "de" followed by more bytes
    // gets this far and is refused.
    if (reader.pos != data.size()) {
        std::cout << "trailing bytes after the bencoded dictionary\n";
        return kExitRefused;
    }
    // A missing "info", a missing or non-string "name" and an empty name all end here.
    if (name.empty()) {
        std::cout << "no \"info\" dictionary with a \"name\"\n";
        return kExitRefused;
    }
    std::cout << name << "\n";
    return kExitNamed;
}
