// ftpzn-ftp as a user runs it, against vsftpd and the scripted server.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "fake_server.h"
#include "ftp_servers.h"

namespace {

namespace fake = ftpzn::inet::fake;
using ftpzn::testing::FtpServerKind;
using ftpzn::testing::FtpTestServer;
using Strings = std::vector<std::string>;

struct Result { int status = -1; std::string out, err; };

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }
// The pieces between separators; a line feed at the end ends the last line.
Strings Split(const std::string& text, char by) {
  Strings parts;
  size_t at = 0;
  for (size_t end; (end = text.find(by, at)) != std::string::npos; at = end + 1) parts.push_back(text.substr(at, end - at));
  if (at < text.size() || by != '\n') parts.push_back(text.substr(at));
  return parts;
}
std::string Bytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7919 % 251);
  return bytes;
}

class ToolTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_root = ftpzn::testing::MakeScratchDir("ftpzn-tool");
    for (const char* dir : {"/d", "/d/sub", "/empty", "/odd"}) mkdir((s_root + dir).c_str(), 0755);
    std::ofstream(s_root + "/d/a b.txt") << "hello";
    std::ofstream(s_root + "/d/caf\xc3\xa9") << "utf";
    // Names a server hands over as they are: a tab, a terminal escape, a
    // backslash, a C1 control (CSI) in UTF-8, and plain UTF-8.
    for (const char* name : {"tab\there", "esc\x1b[31mred", "back\\slash", "csi\xc2\x9b" "2J", "caf\xc3\xa9"})
      std::ofstream(s_root + "/odd/" + name) << "x";
    s_server = FtpTestServer::Start(FtpServerKind::Vsftpd, s_root, s_error).release();
    s_local = ftpzn::testing::MakeScratchDir("ftpzn-tool-local");
  }
  static void TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
    ftpzn::testing::RemoveTree(s_root);
    ftpzn::testing::RemoveTree(s_local);
  }
  void SetUp() override { ASSERT_TRUE(s_server) << "cannot start vsftpd: " << s_error; }

  static std::string Url(const std::string& path) { return s_server->Url() + path; }
  // Local files out of the server's reach, in a directory of this run's own.
  static std::string Local(const std::string& name) { return s_local + "/ftpzn-tool-" + name; }

  static Result Run(const std::string& args, const std::string& input = "") {
    const std::string errFile = Local("stderr"), inFile = Local("stdin");
    std::string command = std::string(FTPZN_FTP_TOOL) + " " + args + " 2>" + errFile;
    if (!input.empty()) {
      std::ofstream(inFile, std::ios::binary) << input;
      command += " <" + inFile;
    }
    Result r;
    FILE* p = popen(command.c_str(), "r");
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = Contents(errFile);
    remove(errFile.c_str());
    remove(inFile.c_str());
    return r;
  }

  static inline std::string s_root, s_local, s_error;
  static inline FtpTestServer* s_server = nullptr;
};

// One line per entry: "f\t5\t2026-11-21T06:26:00Z\ta b.txt", the time in
// UTC; control characters in names escaped so they cannot reach the
// terminal; an empty directory prints nothing.
TEST_F(ToolTest, LsPrintsTypeSizeTimeNameEscaped) {
  Result r = Run("ls " + Url("/d/"));
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<Strings> rows;
  for (const std::string& line : Split(r.out, '\n')) rows.push_back(Split(line, '\t'));
  std::sort(rows.begin(), rows.end(), [](const Strings& x, const Strings& y) { return x.back() < y.back(); });
  ASSERT_EQ(rows.size(), 3u) << r.out;
  ASSERT_EQ(rows[0].size(), 4u);
  const std::string time = rows[0][2];
  EXPECT_EQ(time.size(), 20u);
  EXPECT_EQ(time[10], 'T');
  EXPECT_EQ(time.back(), 'Z');
  EXPECT_EQ(rows[0], (Strings{"f", "5", time, "a b.txt"}));
  EXPECT_EQ(rows[1], (Strings{"f", "3", time, "caf\xc3\xa9"}));
  EXPECT_EQ(rows[2][0], "d");
  EXPECT_EQ(rows[2][3], "sub");

  r = Run("ls " + Url("/odd/"));
  ASSERT_EQ(r.status, 0) << r.err;
  Strings names;
  for (const std::string& line : Split(r.out, '\n')) {
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3) << line;
    names.push_back(line.substr(line.rfind('\t') + 1));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Strings{"back\\\\slash", "caf\xc3\xa9", "csi\\xc2\\x9b2J", "esc\\x1b[31mred", "tab\\there"}));

  r = Run("ls " + Url("/empty/"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

// Percent-encoded names both ways, passive and active; a file of several
// 64 KiB pieces and a last one that ends inside a block, byte for byte; a
// directory refused before the server stores anything; the dialogue shown
// without the password.
TEST_F(ToolTest, TransfersAndCommandsWithEncodedNames) {
  const std::string local = Local("local");
  Result r = Run("get " + Url("/d/a%20b.txt") + " " + local);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Contents(local), "hello");
  r = Run("--active put " + local + " " + Url("/d/caf%C3%A9%202"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Contents(s_root + "/d/caf\xc3\xa9 2"), "hello");
  EXPECT_EQ(Run("rm " + Url("/d/caf%C3%A9%202")).status, 0);
  EXPECT_NE(access((s_root + "/d/caf\xc3\xa9 2").c_str(), F_OK), 0);
  EXPECT_EQ(Run("mkdir " + Url("/d/new%20dir")).status, 0);
  EXPECT_EQ(Run("pwd " + Url("/d/new%20dir")).out, "/d/new dir\n");
  EXPECT_EQ(Run("rmdir " + Url("/d/new%20dir")).status, 0);

  const std::string bytes = Bytes(2 * 65536 + 4096 + 123);
  std::ofstream(local, std::ios::binary | std::ios::trunc) << bytes;
  r = Run("put " + local + " " + Url("/d/"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contents(s_root + "/d/ftpzn-tool-local") == bytes);
  remove(local.c_str());
  remove((s_root + "/d/ftpzn-tool-local").c_str());
  r = Run("put " + s_root + "/d/sub " + Url("/d/from-a-dir"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Is a directory"), std::string::npos) << r.err;
  EXPECT_NE(access((s_root + "/d/from-a-dir").c_str(), F_OK), 0);

  r = Run("--verbose pwd " + Url("/"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "/\n");
  for (const char* line : {"> USER ftpzntest", "> PASS ****", "< 257"}) EXPECT_NE(r.err.find(line), std::string::npos) << line;
  EXPECT_EQ(r.err.find(FtpTestServer::kPassword), std::string::npos) << r.err;
}

// A refusal's headline is the server's own reply; with no reply to show,
// the engine's error and what the system said. A password never shows, in
// a URL however mangled, nor where a local file belongs. Usage errors are
// status 2 and one line. A local file of the name a failed download has is
// left as it was.
TEST_F(ToolTest, FailuresAndUsageErrors) {
  const std::string bad = "ftp://" + std::string(FtpTestServer::kUser) + ":wrong@127.0.0.1:" + std::to_string(s_server->Port());
  const std::string closed = "ftp://127.0.0.1:" + std::to_string(ftpzn::testing::ClosedPort());
  const struct {
    std::string args;
    int status;
    std::string headline;  // the start of the first line ("\n": all of it)
    std::string mentions;
  } cases[] = {
      {"get " + Url("/d/missing") + " /dev/null", 1, "ftpzn-ftp: 550 Failed to open file.\n", "error 12003"},
      {"--timeout 5 ls " + bad + "/", 1, "ftpzn-ftp: 530 ", "error 12014"},
      {"--timeout 5 ls " + closed + "/", 1, "ftpzn-ftp: error 12029: ", "last reply: connect to 127.0.0.1"},
      {"ls 'ftp://user:secret@127.0.0.1:99999/'", 1, "", "ftp://user:***@127.0.0.1:99999/"},
      {"ls 'ftp://user:se/cret@127.0.0.1/'", 1, "", "ftp://user:***@127.0.0.1/"},  // a '/' unencoded
      {"ls 'ftp://user:s@cret@[::1/'", 1, "", "ftp://user:***@[::1/"},
      {"ls 'http://user:secret@127.0.0.1/'", 1, "", "http://user:***@127.0.0.1/"},
      {"put 'ftp://user:secret@127.0.0.1/x' " + Url("/d/"), 1, "", "cannot open ftp://user:***@127.0.0.1/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = Run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ((FirstLine(r.err) + "\n").rfind(c.headline, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("cret"), std::string::npos) << r.err;
  }
  for (const char* args : {"", "frobnicate ftp://127.0.0.1/", "ls", "get ftp://127.0.0.1/f", "--bogus ls x", "--timeout",
                           "--timeout 0 ls ftp://127.0.0.1/", "parse-list extra"}) {
    Result r = Run(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
  }
  Result r = Run("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("usage: ftpzn-ftp", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Exit status"), std::string::npos) << r.out;

  const std::string kept = Local("kept");
  std::ofstream(kept) << "precious";
  EXPECT_NE(Run("get " + Url("/d/missing") + " " + kept).status, 0);
  EXPECT_EQ(Contents(kept), "precious");
  remove(kept.c_str());
}

// A download that breaks after some bytes (more than the tool buffers
// before writing) keeps them in the local file, which held something else
// before; the server's last word is the headline. What a server says
// reaches the terminal escaped, in the trace and in the headline.
TEST_F(ToolTest, GetKeepsWhatArrivedAndEscapesTheServer) {
  const std::string bytes = Bytes(300 * 1024);
  const struct {
    std::string end;  // the reply after the data; empty: the control connection closes
    std::string headline;
  } cases[] = {
      {"426 Connection closed\x1b]0;owned\x07; transfer aborted.\r\n", "\nftpzn-ftp: 426 Connection closed\\x1b]0;owned\\x07; transfer aborted.\n"},
      {"421 Service not available, closing control connection.\r\n", "\nftpzn-ftp: 421 Service not available, closing control connection.\n"},
      {"", "\nftpzn-ftp: error 12030: "},
  };
  const std::string local = Local("broken");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headline);
    std::ofstream(local) << "the old content";
    fake::FakeServer server(fake::Plus({fake::Greet("220 hello\x1b[2J\r\n"), fake::On("USER", "331 password please\r\n"), fake::On("PASS", "230 in\r\n"), fake::On("FEAT", "500 no FEAT here\r\n")},
                                       {fake::On("TYPE I", "200 ok\r\n"), fake::Epsv(), fake::Transfer("RETR f", bytes, c.end)}));
    Result r = Run("--verbose --timeout 5 get ftp://user:pw@127.0.0.1:" + std::to_string(server.Port()) + "/f " + local);
    server.Finish();
    EXPECT_EQ(server.Problem(), "");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.headline), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("< 220 hello\\x1b[2J\n"), std::string::npos) << r.err;
    EXPECT_TRUE(Contents(local) == bytes) << Contents(local).size() << " bytes";
  }
  remove(local.c_str());
}

// LIST and MLSD lines from standard input, the lines no parser takes
// skipped, a VMS entry on two lines joined, MLSD told by its facts alone
// (a tab after them, no last ';'). A time is written only where it differs
// from the line before: each part of it must still change when it should,
// across an entry without a time and across the start of 1970; beyond the
// year 9999 there is no time rather than a wrong one.
TEST_F(ToolTest, ParseListAndTimesOfNeighbouringEntries) {
  Result r = Run("parse-list",
                 "type=file;size=1;modify=20240102030405; a\ntype=file;size=2;modify=20240102235959; b\n"
                 "type=file;size=3;modify=20240102235959; c\ntype=file;size=4; d\n"
                 "type=file;size=5;modify=20240102235959; e\ntype=file;size=6;modify=20240103000000; f\n"
                 "type=file;size=7;modify=19691231235959; g\ntype=file;size=8;modify=19700101000000; h\n"
                 "+m9223372036854775807,s9,r,\ti\n+m253402300799,s10,r,\tj\n"
                 "drwxr-xr-x 2 u g 4096 Mar  1  2021 some dir\r\ntotal 12\ntype=file;size=42;modify=20240102030405; x y.bin\n"
                 "SOME_LONG_FILE_NAME.TXT;3\r\n        12/14   02-AOU-2023  SYSTEM  (RWED,RWED,RE,)\r\n"
                 "type=file;size=5;modify=20240110120000;\ttabbed.txt\ntype=file;size=6 bare.txt\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "f\t1\t2024-01-02T03:04:05Z\ta\nf\t2\t2024-01-02T23:59:59Z\tb\nf\t3\t2024-01-02T23:59:59Z\tc\nf\t4\t\td\n"
            "f\t5\t2024-01-02T23:59:59Z\te\nf\t6\t2024-01-03T00:00:00Z\tf\nf\t7\t1969-12-31T23:59:59Z\tg\n"
            "f\t8\t1970-01-01T00:00:00Z\th\nf\t9\t\ti\nf\t10\t9999-12-31T23:59:59Z\tj\n"
            "d\t4096\t2021-03-01T00:00:00Z\tsome dir\nf\t42\t2024-01-02T03:04:05Z\tx y.bin\n"
            "f\t6144\t2023-08-02T00:00:00Z\tSOME_LONG_FILE_NAME.TXT;3\nf\t5\t2024-01-10T12:00:00Z\ttabbed.txt\nf\t6\t\tbare.txt\n");
}

// ftpes:// against a server whose certificate no one vouches for: refused
// with the reason and the fingerprint, taken with that fingerprint or with
// --insecure, and a fingerprint that is none is a usage error.
TEST_F(ToolTest, TlsUrlAndAnUntrustedCertificate) {
  ftpzn::testing::SharedFtpServer& tls = ftpzn::testing::SharedServer(
      FtpServerKind::Vsftpd, "ftpzn-tool-tls", [](const std::string& root) { std::ofstream(root + "/f.txt") << "over tls"; },
      {ftpzn::testing::FtpTlsMode::Explicit, ftpzn::testing::TestCertKind::SelfSigned});
  ASSERT_TRUE(tls.server) << tls.error;
  const std::string url = "ftpes" + tls.server->Url().substr(3);
  Result refused = Run("ls " + url + "/");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("self-signed"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--fingerprint"), std::string::npos) << refused.err;
  const size_t at = refused.err.find("SHA-256 ");
  ASSERT_NE(at, std::string::npos) << refused.err;
  const std::string local = Local("tls.txt");
  for (const std::string& option : {std::string("--insecure"), "--fingerprint SHA256:" + refused.err.substr(at + 8, 95)}) {
    SCOPED_TRACE(option);
    Result r = Run(option + " --verbose get " + url + "/f.txt " + local);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Contents(local), "over tls");
    EXPECT_NE(r.err.find("* TLS 1.3, TLS_"), std::string::npos) << r.err;
  }
  remove(local.c_str());
  EXPECT_EQ(Run("--fingerprint SHA256:00 ls " + url + "/").status, 2);
}

}  // namespace
