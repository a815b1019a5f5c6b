/*
 * Pins down the formats and checks the updater relies on, from version texts and paths to
 * manifests, signatures and digests. Most tests hand literal text to a free function, and those
 * that need files make a temporary folder, so no test depends on another. Readers return false on
 * bad input and leave the reason in a string; writers are compared with exact text and their
 * output is read back.
 */
#include "update/sources.h"
#include "update/update_files.h"

#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/test_support.h"

using namespace vorn;
using namespace vorn::update;
using vorn::test::TempDir;

TEST(UpdateFiles, TheVersionCheckTakesExactlyThreeShortNumbers) {
    // Each part may have one to six digits, and leading zeros are fine. Seven digits, a sign, a
    // space or a fourth part fail below.
    for (const char* good : {"1.2.3", "0.0.0", "01.2.3", "123456.0.0", "1.22.333"})
        EXPECT_TRUE(isVersionText(good)) << good;
    for (const char* bad : {"1.2", "1.2.3.4", "1..3", "1.2.", ".1.2", " 1.2.3", "1.2.3 ", "1234567.0.0", "1.2.-3", "",
                            "9.0.0/../x", "1.2.3a", "a.b.c"})
        EXPECT_FALSE(isVersionText(bad)) << bad;
}

// parseVersion compares its two arguments and gives 1, 0 or -1. Parts compare as numbers, so
// 1.10.0 is above 1.9.9; a missing part counts as 0 and a fourth is ignored. A number too large to
// hold counts as 0, so 99999999999.0.0 equals 0.0.0. It does not reject odd text, as "9.0.0/../x"
// shows; that is the work of isVersionText.
TEST(UpdateFiles, VersionsOrderByTheirNumbers) {
    struct Case {
        const char *a, *b;
        int want;
    } cases[] = {{"1.10.0", "1.9.9", 1},  {"2.0.0", "10.0.0", -1},         {"1.2", "1.2.0", 0},
                 {"1.2.3", "1.2.3", 0},   {"1.2.3.9", "1.2.3", 0},         {"0.0.1", "0.0.0", 1},
                 {"-1.0.0", "0.0.0", -1}, {"99999999999.0.0", "0.0.0", 0}, {"9.0.0/../x", "8.9.9", 1}};
    for (const Case& c : cases) EXPECT_EQ(parseVersion(c.a, c.b), c.want) << c.a << " against " << c.b;
}

TEST(UpdateFiles, SafePathsStayBelowTheInstallFolder) {
    EXPECT_TRUE(isSafePath("a/b.txt"));
    // 400 bytes is the longest path taken; 401 fails below.
    EXPECT_TRUE(isSafePath(std::string(400, 'a')));
    // Bytes above ASCII pass, here an e with two dots in UTF-8.
    EXPECT_TRUE(isSafePath("data/n\xc3\xab"
                           "u.txt"));
    EXPECT_TRUE(isSafePath("..a/b..")); // dots inside a name are a name
    // Empty parts, "." and ".." as whole parts, absolute paths, control characters and the
    // characters Windows reserves all fail. The last entry gives its length of 3, since without it
    // the string would end at the zero byte and be the valid path "a".
    for (std::string bad : {std::string(),        std::string(401, 'a'), std::string("/etc/passwd"),
                            std::string("a//b"),  std::string("a/"),     std::string("./a"),
                            std::string("a/./b"), std::string("../a"),   std::string("a/../../b"),
                            std::string("a\\b"),  std::string("c:a"),    std::string("a|b"),
                            std::string("a?b"),   std::string("a*b"),    std::string("a<b"),
                            std::string("a>b"),   std::string("a\"b"),   std::string("a\nb"),
                            std::string("a\x01"), std::string(".."),     std::string("a\0b", 3)})
        EXPECT_FALSE(isSafePath(bad)) << bad;
}

TEST(UpdateFiles, ManifestsDropTheInstallsOwnFilesAndCheckEveryEntry) {
    UpdateManifest m;
    std::string why;
    // Seven entries go in and the install's own four are dropped. The match is on the whole path
    // and its case, so "sub/installed.json" and "uninstall.exe" stay. A third number in an entry
    // is the packed size, 0 when absent, and a size written as 1e3 is read as 1000.
    ASSERT_TRUE(readManifest(R"({"version": "1.2.3", "files": {
        "installed.json": [1, "0123456789abcdef0123456789abcdef"],
        "installed.txt": [1, "0123456789abcdef0123456789abcdef"],
        "Uninstall.exe": [1, "0123456789abcdef0123456789abcdef"],
        ".update/ready.json": [1, "0123456789abcdef0123456789abcdef"],
        "sub/installed.json": [7, "0123456789abcdef0123456789abcdef"],
        "uninstall.exe": [8, "0123456789abcdef0123456789abcdef", 5],
        "big": [1e3, "0123456789abcdef0123456789abcdef"]}})",
                             m, why))
        << why;
    EXPECT_EQ(m.product, "");
    ASSERT_EQ(m.files.size(), 3u);
    EXPECT_EQ(m.files["sub/installed.json"].size, 7u);
    EXPECT_EQ(m.files["sub/installed.json"].packedSize, 0u);
    EXPECT_EQ(m.files["uninstall.exe"].packedSize, 5u);
    EXPECT_EQ(m.files["big"].size, 1000u);

    // Faults found by the reader's own checks, each with its exact message. The two hashes have 31
    // and 33 digits, one to either side of the 32 required.
    struct Bad {
        const char* text;
        const char* error;
    } bad[] = {
        {R"({"version": "1.2", "files": {}})", "bad version 1.2"},
        {R"({"version": "1.2.3", "files": {"../x": [1, "0123456789abcdef0123456789abcdef"]}})", "unsafe path ../x"},
        {R"({"version": "1.2.3", "files": {"/abs": [1, "0123456789abcdef0123456789abcdef"]}})", "unsafe path /abs"},
        {R"({"version": "1.2.3", "files": {"a": [1, "0123456789abcdef0123456789abcde"]}})", "bad hash for a"},
        {R"({"version": "1.2.3", "files": {"a": [1, "0123456789abcdef0123456789abcdef0"]}})", "bad hash for a"},
    };
    for (const Bad& b : bad) {
        EXPECT_FALSE(readManifest(b.text, m, why)) << b.text;
        EXPECT_EQ(why, b.error);
    }
    // JSON faults give the library's message.
    for (const char* text : {"{", R"({"files": {}})", R"({"version": "1.2.3", "files": {"a": [1]}})",
                             R"({"version": "1.2.3", "files": {"a": "x"}})", R"({"version": "1.2.3", "files": [1]})",
                             R"({"version": "1.2.3", "files": {"a": [-1, "0123456789abcdef0123456789abcdef"]}})"}) {
        // Emptied each time, so that a message left by the round before cannot pass for a new one.
        why.clear();
        EXPECT_FALSE(readManifest(text, m, why)) << text;
        EXPECT_FALSE(why.empty()) << text;
    }
}

TEST(UpdateFiles, ChannelFilesNeedAVersionASafeManifestAndAFullHash) {
    UpdateChannel c;
    std::string why;
    // The note "x" is a number, not a text. It is left out, and the channel still reads as good.
    ASSERT_TRUE(readChannelFile(R"({"product": "P", "version": "1.2.3", "manifest": "m/1.2.3.json",
        "manifest_hash": "0123456789abcdef0123456789abcdef", "notes": {"en": "hello", "fi": "moi", "x": 3}})",
                                c, why))
        << why;
    EXPECT_EQ(c.notes, (std::map<std::string, std::string>{{"en", "hello"}, {"fi", "moi"}}));
    ASSERT_TRUE(readChannelFile(
        R"({"product": "P", "version": "1.2.3", "manifest": "m", "manifest_hash": "0123456789abcdef0123456789abcdef"})",
        c, why));
    // c still held the notes of the first read, so a file without notes must clear them and not
    // just leave them alone.
    EXPECT_TRUE(c.notes.empty());
    // One fault each: a manifest path that climbs out, a hash one digit short and a version of two
    // parts.
    for (
        const char* text :
        {R"({"product": "P", "version": "1.2.3", "manifest": "../m", "manifest_hash": "0123456789abcdef0123456789abcdef"})",
         R"({"product": "P", "version": "1.2.3", "manifest": "m", "manifest_hash": "0123456789abcdef0123456789abcde"})",
         R"({"product": "P", "version": "1.2", "manifest": "m", "manifest_hash": "0123456789abcdef0123456789abcdef"})"}) {
        EXPECT_FALSE(readChannelFile(text, c, why)) << text;
        EXPECT_EQ(why, "bad channel file");
    }
    EXPECT_FALSE(readChannelFile(R"({"product": "P", "version": "1.2.3", "manifest": "m"})", c, why));
    // A missing key is reported by the JSON library, so its message differs from the reader's own.
    EXPECT_NE(why, "bad channel file");
    EXPECT_FALSE(readChannelFile("// a comment\n{}", c, why)); // no comments
}

TEST(UpdateFiles, TheInstallListsAreWrittenByteForByte) {
    UpdateManifest m;
    m.product = "P";
    m.version = "1.0.0";
    // Even with no files the braces stand on lines of their own.
    EXPECT_EQ(writeInstalledList(m), "{\"product\": \"P\", \"version\": \"1.0.0\", \"files\": {\n}}\n");
    // The packed size of 99 is not written to either list.
    m.files["a/b/c.txt"] = {5, "0123456789abcdef0123456789abcdef", 99};
    m.files["a/d.txt"] = {0, "cae66941d9efbd404e4d88758ea67670", 0};
    m.files["e\xc3\xab.txt"] = {12, "ffffffffffffffffffffffffffffffff", 0};
    EXPECT_EQ(writeInstalledList(m), "{\"product\": \"P\", \"version\": \"1.0.0\", \"files\": {\n"
                                     "  \"a/b/c.txt\": [5, \"0123456789abcdef0123456789abcdef\"],\n"
                                     "  \"a/d.txt\": [0, \"cae66941d9efbd404e4d88758ea67670\"],\n"
                                     "  \"e\xc3\xab.txt\": [12, \"ffffffffffffffffffffffffffffffff\"]\n"
                                     "}}\n");
    // The text list uses backslashes and CRLF line ends. Files come first, then their folders with
    // the deepest first, so "a\b\" stands before "a\", and each folder once although two files lie
    // below "a".
    EXPECT_EQ(writeInstalledText(m), "a\\b\\c.txt\r\na\\d.txt\r\ne\xc3\xab.txt\r\na\\b\\\r\na\\\r\n");
    // Read back, the list is the same.
    UpdateManifest back;
    std::string why;
    ASSERT_TRUE(readManifest(writeInstalledList(m), back, why)) << why;
    // This holds although 99 came back as 0: the comparison of two entries does not look at the
    // packed size.
    EXPECT_EQ(back.files, m.files);
}

TEST(UpdateFiles, ReadyFilesAndJournalsArePrettyPrintedAndReadBack) {
    UpdateReady r{2, "1.0.0", "P", "1.1.0", {"a", "installed.json", "installed.txt"}, {}};
    // Keys come out in alphabetical order, not in the order of the struct, indented by one space.
    // An empty list is written as [].
    EXPECT_EQ(writeReadyFile(r), "{\n \"attempts\": 2,\n \"from\": \"1.0.0\",\n \"product\": \"P\",\n \"remove\": [],\n"
                                 " \"version\": \"1.1.0\",\n \"write\": [\n  \"a\",\n  \"installed.json\",\n"
                                 "  \"installed.txt\"\n ]\n}");
    UpdateReady back;
    std::string why;
    ASSERT_TRUE(readReadyFile(writeReadyFile(r), back, why)) << why;
    EXPECT_EQ(back.write, r.write);
    EXPECT_EQ(back.attempts, 2);
    // A "write" that is no list counts as empty, and the missing attempts reset the 2 left in back
    // by the read before.
    ASSERT_TRUE(readReadyFile(R"({"version": "1.1.0", "write": 5})", back, why));
    EXPECT_TRUE(back.write.empty());
    EXPECT_EQ(back.attempts, 0);
    // A count beyond the integer range is held at its end, a decimal cut.
    ASSERT_TRUE(readReadyFile(R"({"version": "1.1.0", "attempts": 1e12})", back, why)) << why;
    EXPECT_EQ(back.attempts, std::numeric_limits<int>::max());
    ASSERT_TRUE(readReadyFile(R"({"version": "1.1.0", "attempts": 2.7})", back, why)) << why;
    EXPECT_EQ(back.attempts, 2);
    // Inside a real list the reader is strict: one entry that is no string fails the whole file.
    EXPECT_FALSE(readReadyFile(R"({"version": "1.1.0", "write": ["a", 5]})", back, why));
    EXPECT_NE(why.find("type must be string"), std::string::npos) << why;
    // Without a version the file is refused, whatever else it holds.
    EXPECT_FALSE(readReadyFile(R"({"write": []})", back, why));

    ApplyJournal j{"1.0.0", "1.1.0", "moving", {"x"}, {"y"}};
    ApplyJournal jb;
    ASSERT_TRUE(readJournal(writeJournal(j), jb, why));
    EXPECT_EQ(jb.state, "moving");
    EXPECT_EQ(jb.remove, j.remove);
}

TEST(UpdateFiles, DigestsAreUnkeyedBlake2bOfSixteenBytes) {
    // 16 bytes give 32 hex digits, the length that manifests and channel files ask for.
    EXPECT_EQ(textDigest(""), "cae66941d9efbd404e4d88758ea67670");
    EXPECT_EQ(textDigest("abc"), "cf4ab791c62b8d2b2109c90275287816");
    // Split as "a" and "bc", the digest must equal that of "abc": where the pieces end has no
    // effect.
    Digest d; // fed in pieces, the same
    d.update("a", 1);
    d.update("bc", 2);
    EXPECT_EQ(d.hex(), "cf4ab791c62b8d2b2109c90275287816");

    TempDir dir;
    // Starts at 7 so that the 0 expected for an empty file must have been written by the call.
    uint64_t count = 7;
    std::string digest;
    ASSERT_TRUE(fileDigest(dir.write("empty", ""), count, digest));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(digest, textDigest(""));
    // The extra 17 bytes make the length odd, so chunks of an even size end with one that is not
    // full.
    const std::string big(3 * 1048576 + 17, 'z'); // over several read chunks
    ASSERT_TRUE(fileDigest(dir.write("big", big), count, digest));
    EXPECT_EQ(count, big.size());
    EXPECT_EQ(digest, textDigest(big));
    EXPECT_FALSE(fileDigest(dir / "missing", count, digest));
}

TEST(UpdateFiles, SignaturesAreStandardEd25519) {
    // RFC 8032, test vectors 1 and 2.
    const std::string pk1 = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
    const std::string sig1 = "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e3970"
                             "1cf9b46bd25bf5f0595bbe24655141438e7a100b";
    const std::string pk2 = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";
    const std::string sig2 = "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613"
                             "d0f11d8c387b2eaeb4302aeeb00d291612bb0c00";
    EXPECT_TRUE(verifyChannelSignature("", sig1, pk1));
    // The message of the second vector is the single byte 0x72; that of the first is empty.
    EXPECT_TRUE(verifyChannelSignature("\x72", sig2, pk2));
    std::string upper = sig1;
    // toupper is undefined for negative values, hence the cast to unsigned char.
    for (char& c : upper) c = char(std::toupper((unsigned char)c));
    EXPECT_TRUE(verifyChannelSignature("", upper, pk1));
    EXPECT_FALSE(verifyChannelSignature("x", sig1, pk1));    // another message
    EXPECT_FALSE(verifyChannelSignature("\x72", sig2, pk1)); // another key
    // Two hex digits are one byte, so this signature has 63 bytes instead of 64, and the next one
    // has 65.
    EXPECT_FALSE(verifyChannelSignature("", sig1.substr(2), pk1));
    EXPECT_FALSE(verifyChannelSignature("", sig1 + "00", pk1));
    EXPECT_FALSE(verifyChannelSignature("", sig1, pk1.substr(2)));
    EXPECT_FALSE(verifyChannelSignature("", sig1 + "\n", pk1)); // stripping is the caller's
    // The right length of 128 digits, but the last is not a hex digit.
    EXPECT_FALSE(verifyChannelSignature("", sig1.substr(0, 127) + "g", pk1));
    // The strip of the channel check, and the first of several keys that verifies.
    EXPECT_TRUE(signedByOneOf("", "  " + sig1 + "\r\n", {pk2, pk1}));
    EXPECT_FALSE(signedByOneOf("", sig1, {pk2}));
    // With no keys nothing can verify, so an empty list refuses and does not wave everything
    // through.
    EXPECT_FALSE(signedByOneOf("", sig1, {}));
}

TEST(UpdateFiles, ChangesOfAReleaseAreListedInPathOrder) {
    UpdateManifest installed, target;
    // "a" is the same on both sides, "b" differs in its hash, "c" is only installed and "d" only
    // in the target. So b and d are written and c is removed.
    installed.files = {
        {"a", {1, std::string(32, 'a'), 0}}, {"b", {2, std::string(32, 'b'), 0}}, {"c", {3, std::string(32, 'c'), 0}}};
    target.files = {{"a", {1, std::string(32, 'a'), 9}}, // the packed size does not count
                    {"b", {2, std::string(32, 'x'), 0}},
                    {"d", {4, std::string(32, 'd'), 0}}};
    std::vector<std::string> write, remove;
    releaseChanges(target, installed, write, remove);
    EXPECT_EQ(write, (std::vector<std::string>{"b", "d"}));
    EXPECT_EQ(remove, (std::vector<std::string>{"c"}));
}

// One link leads to a folder outside and the other to a file there that does not exist.
TEST(UpdateFiles, PathsThroughALinkLeaveTheFolder) {
    TempDir dir, outside;
    dir.write("real/file", "x");
    std::filesystem::create_directory_symlink(outside.path(), dir / "link");
    std::filesystem::create_symlink(outside / "target", dir / "real/filelink");
    EXPECT_TRUE(staysInside(dir.path(), "real/file"));
    // Parts that do not exist yet are no obstacle, since an update has to create new folders.
    EXPECT_TRUE(staysInside(dir.path(), "real/new/deeper/file"));
    EXPECT_FALSE(staysInside(dir.path(), "link/file"));
    // The last part counts too: writing through this link would create a file outside the folder.
    EXPECT_FALSE(staysInside(dir.path(), "real/filelink"));
    EXPECT_TRUE(pathExists(dir / "real/filelink")); // a broken link exists
    EXPECT_FALSE(pathExists(dir / "nothing"));
}

TEST(UpdateFiles, WholeFilesAreReadAsTheyAre) {
    TempDir dir;
    // The length of 5 keeps the zero byte and what follows it. That byte and the CRLF must come
    // back unchanged, which a read in text mode would not ensure on Windows.
    const std::string bytes("a\0b\r\n", 5);
    EXPECT_EQ(readFileText(dir.write("f", bytes)), bytes);
    // A missing file reads as "", so a caller that must tell it from an empty one has to check
    // first.
    EXPECT_EQ(readFileText(dir / "missing"), "");
}
