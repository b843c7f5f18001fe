// ftpzn-ftp as a user runs it, against vsftpd.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "fake_server.h"
#include "ftp_servers.h"

namespace {

using ftpzn::testing::FtpServerKind;
using ftpzn::testing::FtpTestServer;

struct Result {
  int status = -1;
  std::string out, err;
};

class ToolTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_root = ftpzn::testing::MakeScratchDir("ftpzn-tool");
    mkdir((s_root + "/d").c_str(), 0755);
    std::ofstream(s_root + "/d/a b.txt") << "hello";
    std::ofstream(s_root + "/d/caf\xc3\xa9") << "utf";
    mkdir((s_root + "/d/sub").c_str(), 0755);
    mkdir((s_root + "/empty").c_str(), 0755);
    // Names a server hands over as they are: a tab, a terminal escape, a
    // backslash, a C1 control (CSI) in UTF-8, and plain UTF-8.
    mkdir((s_root + "/odd").c_str(), 0755);
    for (const char* name : {"tab\there", "esc\x1b[31mred", "back\\slash",
                             "csi\xc2\x9b"
                             "2J",
                             "caf\xc3\xa9"})
      std::ofstream(s_root + "/odd/" + name) << "x";
    s_server = FtpTestServer::Start(FtpServerKind::Vsftpd, s_root, s_error).release();
  }
  static void TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
    ftpzn::testing::RemoveTree(s_root);
  }
  void SetUp() override { ASSERT_TRUE(s_server) << "cannot start vsftpd: " << s_error; }

  static std::string Url(const std::string& path) { return s_server->Url() + path; }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static Result Run(const std::string& args, const std::string& input = "") {
    std::string errFile = s_root + "/../ftpzn-tool-stderr";
    std::string command = std::string(FTPZN_FTP_TOOL) + " " + args + " 2>" + errFile;
    std::string inFile = s_root + "/../ftpzn-tool-stdin";
    if (!input.empty()) {
      std::ofstream(inFile, std::ios::binary) << input;
      command += " <" + inFile;
    }
    Result r;
    FILE* p = popen(command.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = Contents(errFile);
    remove(errFile.c_str());
    remove(inFile.c_str());
    return r;
  }

  static inline std::string s_root, s_error;
  static inline FtpTestServer* s_server = nullptr;
};

TEST_F(ToolTest, LsPrintsTypeSizeTimeName) {
  Result r = Run("ls " + Url("/d/"));
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  for (size_t at = 0, lf; (lf = r.out.find('\n', at)) != std::string::npos; at = lf + 1) {
    lines.push_back(r.out.substr(at, lf - at));
  }
  // Sorted by name, the last field.
  std::sort(lines.begin(), lines.end(), [](const std::string& x, const std::string& y) {
    return x.substr(x.rfind('\t')) < y.substr(y.rfind('\t'));
  });
  ASSERT_EQ(lines.size(), 3u) << r.out;
  // "f\t5\t2026-11-21T06:26:00Z\ta b.txt": the time is today's, in UTC.
  auto fields = [](const std::string& line) {
    std::vector<std::string> f;
    for (size_t at = 0;;) {
      size_t tab = line.find('\t', at);
      f.push_back(line.substr(at, tab - at));
      if (tab == std::string::npos) return f;
      at = tab + 1;
    }
  };
  auto a = fields(lines[0]);
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0], "f");
  EXPECT_EQ(a[1], "5");
  EXPECT_EQ(a[2].size(), 20u);
  EXPECT_EQ(a[2][10], 'T');
  EXPECT_EQ(a[2].back(), 'Z');
  EXPECT_EQ(a[3], "a b.txt");
  EXPECT_EQ(fields(lines[1]), (std::vector<std::string>{"f", "3", a[2], "caf\xc3\xa9"}));
  auto d = fields(lines[2]);
  EXPECT_EQ(d[0], "d");
  EXPECT_EQ(d[3], "sub");

  r = Run("ls " + Url("/empty/"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(ToolTest, GetPutRmWithEncodedNames) {
  std::string local = s_root + "/../ftpzn-tool-local";
  Result r = Run("get " + Url("/d/a%20b.txt") + " " + local);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Contents(local), "hello");

  r = Run("--active put " + local + " " + Url("/d/caf%C3%A9%202"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Contents(s_root + "/d/caf\xc3\xa9 2"), "hello");
  EXPECT_EQ(Run("rm " + Url("/d/caf%C3%A9%202")).status, 0);
  EXPECT_EQ(Run("mkdir " + Url("/d/new%20dir")).status, 0);
  EXPECT_EQ(Run("pwd " + Url("/d/new%20dir")).out, "/d/new dir\n");
  EXPECT_EQ(Run("rmdir " + Url("/d/new%20dir")).status, 0);
  remove(local.c_str());
}

TEST_F(ToolTest, PutSendsAFileOfSeveralPiecesByteForByte) {
  // Two whole 64 KiB pieces and a last one that ends inside a block.
  std::string bytes(2 * 65536 + 4096 + 123, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7919 % 251);
  std::string local = s_root + "/../ftpzn-tool-pieces";
  std::ofstream(local, std::ios::binary) << bytes;
  Result r = Run("put " + local + " " + Url("/d/"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contents(s_root + "/d/ftpzn-tool-pieces") == bytes);
  remove(local.c_str());
  remove((s_root + "/d/ftpzn-tool-pieces").c_str());

  // A directory is refused before the server stores anything.
  r = Run("put " + s_root + "/d/sub " + Url("/d/from-a-dir"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Is a directory"), std::string::npos) << r.err;
  EXPECT_NE(access((s_root + "/d/from-a-dir").c_str(), F_OK), 0);
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST_F(ToolTest, FailuresReportCodeTextAndReply) {
  // A refusal's headline is the server's own reply.
  Result r = Run("get " + Url("/d/missing") + " /dev/null");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(FirstLine(r.err), "ftpzn-ftp: 550 Failed to open file.") << r.err;
  EXPECT_NE(r.err.find("error 12003"), std::string::npos) << r.err;
  // A local file of the name is left as it was.
  std::string kept = s_root + "/../ftpzn-tool-kept";
  std::ofstream(kept) << "precious";
  EXPECT_NE(Run("get " + Url("/d/missing") + " " + kept).status, 0);
  EXPECT_EQ(Contents(kept), "precious");
  remove(kept.c_str());

  std::string bad =
      "ftp://" + std::string(FtpTestServer::kUser) + ":wrong@127.0.0.1:" + std::to_string(s_server->Port());
  r = Run("--timeout 5 ls " + bad + "/");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(FirstLine(r.err).rfind("ftpzn-ftp: 530 ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("error 12014"), std::string::npos) << r.err;

  // No server reply to show: the engine's error and what the system said.
  r = Run("--timeout 5 ls ftp://127.0.0.1:" + std::to_string(ftpzn::testing::ClosedPort()) + "/");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(FirstLine(r.err).rfind("ftpzn-ftp: error 12029: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("last reply: connect to 127.0.0.1"), std::string::npos) << r.err;
}

TEST_F(ToolTest, HelpVersionAndUsageErrors) {
  Result r = Run("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("usage: ftpzn-ftp", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Exit status"), std::string::npos) << r.out;
  r = Run("--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("ftpzn-ftp ", 0), 0u) << r.out;

  for (const char* args : {"", "frobnicate ftp://127.0.0.1/", "ls", "get ftp://127.0.0.1/f", "--bogus ls x",
                           "--timeout", "--timeout 0 ls ftp://127.0.0.1/", "parse-list extra"}) {
    r = Run(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
  }
}

TEST_F(ToolTest, MessagesNeverShowThePassword) {
  const struct {
    std::string args;
    std::string shown;
  } cases[] = {
      {"ls 'ftp://user:secret@127.0.0.1:99999/'", "ftp://user:***@127.0.0.1:99999/"},
      {"ls 'ftp://user:se/cret@127.0.0.1/'", "ftp://user:***@127.0.0.1/"},  // a '/' unencoded
      {"ls 'ftp://user:s@cret@[::1/'", "ftp://user:***@[::1/"},
      {"ls 'http://user:secret@127.0.0.1/'", "http://user:***@127.0.0.1/"},
      // A URL where a local file belongs.
      {"put 'ftp://user:secret@127.0.0.1/x' " + Url("/d/"), "cannot open ftp://user:***@127.0.0.1/x"},
  };
  for (const auto& c : cases) {
    Result r = Run(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("cret"), std::string::npos) << r.err;
  }
}

TEST_F(ToolTest, LsEscapesControlCharactersInNames) {
  Result r = Run("ls " + Url("/odd/"));
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> names;
  for (size_t at = 0, lf; (lf = r.out.find('\n', at)) != std::string::npos; at = lf + 1) {
    std::string line = r.out.substr(at, lf - at);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3) << line;
    names.push_back(line.substr(line.rfind('\t') + 1));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"back\\\\slash", "caf\xc3\xa9", "csi\\xc2\\x9b2J",
                                             "esc\\x1b[31mred", "tab\\there"}));
}

// What a server says reaches the terminal escaped: its replies in the
// trace and in the headline of a refusal.
TEST_F(ToolTest, ServerRepliesAreEscaped) {
  namespace fake = ftpzn::inet::fake;
  fake::FakeServer server(
      fake::Plus({fake::Greet("220 hello\x1b[2J\r\n"), fake::On("USER", "331 password please\r\n"),
                  fake::On("PASS", "230 in\r\n"), fake::On("FEAT", "500 no FEAT here\r\n")},
                 {fake::On("TYPE I", "200 ok\r\n"), fake::Epsv(),
                  fake::On("RETR f", "550 no\x1b]0;owned\x07 file\r\n")}));
  Result r = Run("--verbose --timeout 5 get ftp://user:pw@127.0.0.1:" + std::to_string(server.Port()) +
                 "/f /dev/null");
  server.Finish();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("< 220 hello\\x1b[2J\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("ftpzn-ftp: 550 no\\x1b]0;owned\\x07 file\n"), std::string::npos) << r.err;
}

// A download that breaks after some bytes keeps them in the local file,
// which held something else before; the server's last word is the headline.
TEST_F(ToolTest, GetKeepsWhatArrivedBeforeAFailure) {
  namespace fake = ftpzn::inet::fake;
  std::string bytes(300 * 1024, '\0');  // more than the tool buffers before writing
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7919 % 251);
  const struct {
    const char* name;
    std::string end;  // the reply after the data; empty: the control connection closes
    std::string headline;
  } cases[] = {
      {"426", "426 Connection closed; transfer aborted.\r\n",
       "ftpzn-ftp: 426 Connection closed; transfer aborted."},
      {"421", "421 Service not available, closing control connection.\r\n",
       "ftpzn-ftp: 421 Service not available, closing control connection."},
      {"closed", "", "ftpzn-ftp: error 12030: "},
  };
  const std::string local = s_root + "/../ftpzn-tool-broken";
  for (const auto& c : cases) {
    std::ofstream(local) << "the old content";
    fake::FakeServer server(fake::Plus(fake::Login(), {fake::On("TYPE I", "200 ok\r\n"), fake::Epsv(),
                                                       fake::Transfer("RETR f", bytes, c.end)}));
    Result r =
        Run("--timeout 5 get ftp://user:pw@127.0.0.1:" + std::to_string(server.Port()) + "/f " + local);
    server.Finish();
    EXPECT_EQ(server.Problem(), "") << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(FirstLine(r.err).rfind(c.headline, 0), 0u) << c.name << ": " << r.err;
    EXPECT_TRUE(Contents(local) == bytes) << c.name << ": " << Contents(local).size() << " bytes";
  }
  remove(local.c_str());
}

TEST_F(ToolTest, VerboseShowsTheDialogueWithoutThePassword) {
  Result r = Run("--verbose pwd " + Url("/"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "/\n");
  EXPECT_NE(r.err.find("> USER ftpzntest"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("> PASS ****"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("< 257"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(FtpTestServer::kPassword), std::string::npos) << r.err;
}

TEST_F(ToolTest, ParseListReadsListAndMlsdLines) {
  Result r = Run("parse-list",
                 "drwxr-xr-x 2 u g 4096 Mar  1  2021 some dir\r\n"
                 "total 12\n"
                 "type=file;size=42;modify=20240102030405; x y.bin\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "d\t4096\t2021-03-01T00:00:00Z\tsome dir\nf\t42\t2024-01-02T03:04:05Z\tx y.bin\n");
}

// ls writes a time only where it differs from the line before: each part of
// it must still change when it should, across an entry without a time and
// across the start of 1970; and a time beyond what four digits of year
// can show.
TEST_F(ToolTest, TimesOfNeighbouringEntries) {
  Result r = Run("parse-list",
                 "type=file;size=1;modify=20240102030405; a\n"
                 "type=file;size=2;modify=20240102235959; b\n"
                 "type=file;size=3;modify=20240102235959; c\n"
                 "type=file;size=4; d\n"
                 "type=file;size=5;modify=20240102235959; e\n"
                 "type=file;size=6;modify=20240103000000; f\n"
                 "type=file;size=7;modify=19691231235959; g\n"
                 "type=file;size=8;modify=19700101000000; h\n"
                 "+m9223372036854775807,s9,r,\ti\n"
                 "+m253402300799,s10,r,\tj\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "f\t1\t2024-01-02T03:04:05Z\ta\n"
            "f\t2\t2024-01-02T23:59:59Z\tb\n"
            "f\t3\t2024-01-02T23:59:59Z\tc\n"
            "f\t4\t\td\n"
            "f\t5\t2024-01-02T23:59:59Z\te\n"
            "f\t6\t2024-01-03T00:00:00Z\tf\n"
            "f\t7\t1969-12-31T23:59:59Z\tg\n"
            "f\t8\t1970-01-01T00:00:00Z\th\n"
            "f\t9\t\ti\n"  // beyond the year 9999: no time rather than a wrong one
            "f\t10\t9999-12-31T23:59:59Z\tj\n");
}

// ftpes:// against a server whose certificate no one vouches for: refused
// with the reason and the fingerprint, taken with that fingerprint or with
// --insecure, and a fingerprint that is none is a usage error.
TEST_F(ToolTest, TlsUrlAndAnUntrustedCertificate) {
  ftpzn::testing::SharedFtpServer& tls = ftpzn::testing::SharedServer(
      FtpServerKind::Vsftpd, "ftpzn-tool-tls",
      [](const std::string& root) { std::ofstream(root + "/f.txt") << "over tls"; },
      {ftpzn::testing::FtpTlsMode::Explicit, ftpzn::testing::TestCertKind::SelfSigned});
  ASSERT_TRUE(tls.server) << tls.error;
  const std::string url = "ftpes" + tls.server->Url().substr(3);
  Result refused = Run("ls " + url + "/");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("self-signed"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--fingerprint"), std::string::npos) << refused.err;
  const size_t at = refused.err.find("SHA-256 ");
  ASSERT_NE(at, std::string::npos) << refused.err;
  const std::string fingerprint = refused.err.substr(at + 8, 95);
  const std::string local = s_root + "/../ftpzn-tool-tls.txt";
  for (const std::string& option : {std::string("--insecure"), "--fingerprint SHA256:" + fingerprint}) {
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
