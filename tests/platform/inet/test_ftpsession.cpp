// The FTP session classes against a scripted FTP server on loopback.
#include "platform/inet/ftpsession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/text/codepage.h"
#include "platform/text/winerror.h"
#include "tests/support/ftp_server.h"
#include "tests/support/print_cstring.h"

namespace fs = std::filesystem;
using testsupport::LoopbackServer;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WideText;

namespace {

class FtpSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Data connections are active unless asked otherwise: the server offers no passive mode.
    server_ = testsupport::StartFtpServer(remote_.path(), {"--active-only"});
    ASSERT_TRUE(server_->ok()) << server_->error();
  }
  CString Server() const { return testsupport::FtpHost(*server_); }
  CString Local(const std::string &name) const { return WideText(local_.File(name)); }

  TempDir remote_, local_;
  std::unique_ptr<LoopbackServer> server_;
  CInternetSession session_;
};

TEST_F(FtpSessionTest, MovesBetweenAndCreatesFolders) {
  CFtpConnection *ftp = session_.GetFtpConnection(Server(), L"test", L"secret");
  ASSERT_NE(ftp, nullptr);
  CString dir;
  ASSERT_TRUE(ftp->GetCurrentDirectory(dir));
  EXPECT_EQ(dir, CString(L"/"));

  EXPECT_TRUE(ftp->CreateDirectory(L"a"));
  EXPECT_TRUE(fs::is_directory(remote_.File("a")));
  EXPECT_FALSE(ftp->CreateDirectory(L"a"));  // exists already
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_EXTENDED_ERROR));

  ASSERT_TRUE(ftp->SetCurrentDirectory(L"a"));
  EXPECT_TRUE(ftp->CreateDirectory(L"b"));  // relative to the current folder
  EXPECT_TRUE(fs::is_directory(remote_.File("a/b")));
  ASSERT_TRUE(ftp->SetCurrentDirectory(L"b/../b"));
  ftp->GetCurrentDirectory(dir);
  EXPECT_EQ(dir, CString(L"/a/b"));  // the server's own name for it

  EXPECT_FALSE(ftp->SetCurrentDirectory(L"/missing"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_EXTENDED_ERROR));
  ftp->GetCurrentDirectory(dir);
  EXPECT_EQ(dir, CString(L"/a/b"));
  ASSERT_TRUE(ftp->SetCurrentDirectory(L"/"));
  ftp->GetCurrentDirectory(dir);
  EXPECT_EQ(dir, CString(L"/"));

  // A line break would smuggle a second command to the server.
  for (LPCWSTR name : {L"a\r\nMKD /evil", L"a\nMKD /evil"}) {
    EXPECT_FALSE(ftp->SetCurrentDirectory(name));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
    EXPECT_FALSE(ftp->CreateDirectory(name));
    EXPECT_FALSE(ftp->PutFile(Local("none"), name));
    EXPECT_FALSE(ftp->GetFile(name, Local("none")));
  }
  EXPECT_FALSE(fs::exists(remote_.File("evil")));
  EXPECT_FALSE(fs::exists(local_.File("none")));
}

TEST_F(FtpSessionTest, TransfersBinaryFilesWithAnsiNames) {
  const std::string bytes("line\r\nnul\0\xff\x80 end\n", 18);
  local_.Write("up.bin", bytes);
  fs::create_directory(remote_.File("d"));
  CFtpConnection *ftp = session_.GetFtpConnection(Server(), L"test", L"secret");
  ASSERT_TRUE(ftp->SetCurrentDirectory(L"d"));
  ASSERT_TRUE(ftp->PutFile(Local("up.bin"), L"价格.bin"));
  const std::string ansiName = WideToMultiByte(CP_ACP, L"价格.bin");
  EXPECT_EQ(ReadFileBytes(remote_.path() + "/d/" + ansiName), bytes);

  ASSERT_TRUE(ftp->GetFile(L"/d/价格.bin", Local("down.bin")));
  EXPECT_EQ(ReadFileBytes(local_.File("down.bin")), bytes);

  // An existing local file stays untouched; a failed download leaves no file.
  EXPECT_FALSE(ftp->GetFile(L"价格.bin", Local("down.bin")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(ReadFileBytes(local_.File("down.bin")), bytes);
  EXPECT_FALSE(ftp->GetFile(L"missing.bin", Local("none.bin")));
  EXPECT_FALSE(fs::exists(local_.File("none.bin")));
  EXPECT_TRUE(ftp->GetFile(L"价格.bin", Local("down.bin"), FALSE));  // replacing was asked for

  EXPECT_FALSE(ftp->PutFile(Local("missing.bin"), L"x.bin"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(ftp->PutFile(Local("up.bin"), L"/nofolder/x.bin"));
}

// A download that fails (no such remote file, or the server ends the
// transfer midway) leaves an existing local file as it was when replacing
// was asked for, and no file where there was none; only a whole copy
// replaces it. Nothing of the attempt stays in the local folder.
TEST_F(FtpSessionTest, FailedDownloadKeepsTheLocalFile) {
  remote_.Write("new.bin", "new bytes");
  remote_.Write("half.cut", std::string(100000, 'h'));
  CFtpConnection *ftp = session_.GetFtpConnection(Server(), L"test", L"secret");
  ASSERT_NE(ftp, nullptr);
  for (const wchar_t *remote : {L"missing.bin", L"half.cut"}) {
    SCOPED_TRACE(WideToMultiByte(CP_UTF8, remote));
    local_.Write("kept.bin", "old bytes");
    EXPECT_FALSE(ftp->GetFile(remote, Local("kept.bin"), FALSE));
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(ReadFileBytes(local_.File("kept.bin")), "old bytes");
    for (BOOL failIfExists : {TRUE, FALSE}) {
      EXPECT_FALSE(ftp->GetFile(remote, Local("none.bin"), failIfExists));
      EXPECT_FALSE(fs::exists(local_.File("none.bin")));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(local_.path()), fs::directory_iterator()), 1);
  }
  ASSERT_TRUE(ftp->GetFile(L"new.bin", Local("kept.bin"), FALSE));
  EXPECT_EQ(ReadFileBytes(local_.File("kept.bin")), "new bytes");
  EXPECT_EQ(std::distance(fs::directory_iterator(local_.path()), fs::directory_iterator()), 1);
}

TEST_F(FtpSessionTest, PassiveConnectionsTransferToo) {
  local_.Write("p.txt", "passive");
  const auto passiveServer = testsupport::StartFtpServer(remote_.path());
  ASSERT_TRUE(passiveServer->ok()) << passiveServer->error();
  CFtpConnection *ftp = session_.GetFtpConnection(testsupport::FtpHost(*passiveServer), L"test", L"secret", 0, TRUE);
  ASSERT_TRUE(ftp->PutFile(Local("p.txt"), L"p.txt"));
  EXPECT_EQ(ReadFileBytes(remote_.File("p.txt")), "passive");
}

TEST_F(FtpSessionTest, FailedConnectionsThrow) {
  struct Case {
    CString server;
    const wchar_t *password;
    DWORD error;
  } const cases[] = {
      {Server(), L"wrong", ERROR_INTERNET_LOGIN_FAILURE},
      {Server(), L"secret\r\nDELE x", ERROR_INVALID_PARAMETER},
      {WideText("127.0.0.1:" + std::to_string(testsupport::SilentListener().port())), L"secret",
       ERROR_INTERNET_CANNOT_CONNECT},  // nobody listens there any more
      {L"", L"secret", ERROR_INTERNET_INVALID_URL},
      {Server(), L"secret\U0001F600", ERROR_NO_UNICODE_TRANSLATION},  // never sent as "secret?"
  };
  for (const Case &c : cases) {
    try {
      session_.GetFtpConnection(c.server, L"test", c.password);
      ADD_FAILURE() << "connected to " << WideToMultiByte(CP_UTF8, std::wstring(c.server.GetString()));
    } catch (const CInternetException &e) {
      EXPECT_EQ(e.m_dwError, c.error) << WideToMultiByte(CP_UTF8, std::wstring(c.server.GetString()));
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
}

TEST_F(FtpSessionTest, ConnectionsEndWithTheirSession) {
  CFtpConnection *kept = session_.GetFtpConnection(Server(), L"test", L"secret");
  delete session_.GetFtpConnection(Server(), L"test", L"secret");  // leaves the session
  kept->Close();
  CString dir;
  EXPECT_FALSE(kept->GetCurrentDirectory(dir));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(kept->CreateDirectory(L"x"));
  session_.Close();  // deletes `kept`; the sanitizer build checks nothing leaks or is freed twice
  EXPECT_NE(session_.GetFtpConnection(Server(), L"test", L"secret"), nullptr);
}

// Where the server offers no UTF-8, a name the ANSI code page cannot hold
// fails: as "x?.txt" two names would be one file.
TEST_F(FtpSessionTest, NamesTheCodePageCannotHoldFail) {
  local_.Write("up.txt", "up");
  remote_.Write("x?.txt", "other");
  CFtpConnection *ftp = session_.GetFtpConnection(Server(), L"test", L"secret");
  EXPECT_FALSE(ftp->PutFile(Local("up.txt"), L"x\U0001F600.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_FALSE(ftp->GetFile(L"x\U0001F600.txt", Local("down.txt")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_FALSE(fs::exists(local_.File("down.txt")));
  EXPECT_FALSE(ftp->CreateDirectory(L"d\U0001F600"));
  EXPECT_FALSE(ftp->SetCurrentDirectory(L"/d\U0001F600"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_EQ(ReadFileBytes(remote_.File("x?.txt")), "other");
  EXPECT_EQ(std::distance(fs::directory_iterator(remote_.path()), fs::directory_iterator()), 1);
}

// Servers that list UTF8 among their features get every name in UTF-8: the
// scripted one only after "OPTS UTF8 ON", pyftpdlib always (it refuses OPTS).
class FtpUtf8Test : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    server_ =
        GetParam() ? testsupport::StartPyFtpd(remote_.path()) : testsupport::StartFtpServer(remote_.path(), {"--utf8"});
    ASSERT_TRUE(server_->ok()) << server_->error();
  }
  CString Local(const std::string &name) const { return WideText(local_.File(name)); }

  TempDir remote_, local_;
  std::unique_ptr<LoopbackServer> server_;
  CInternetSession session_;
};

TEST_P(FtpUtf8Test, NamesTravelAsUtf8) {
  local_.Write("1", "grinning");
  local_.Write("2", "smiling");
  CFtpConnection *ftp = session_.GetFtpConnection(testsupport::FtpHost(*server_), L"test", L"secret");
  ASSERT_NE(ftp, nullptr);
  ASSERT_TRUE(ftp->CreateDirectory(L"价格\U0001F4C8"));
  ASSERT_TRUE(ftp->SetCurrentDirectory(L"价格\U0001F4C8"));
  CString dir;
  ftp->GetCurrentDirectory(dir);
  EXPECT_EQ(dir, CString(L"/价格\U0001F4C8"));
  ASSERT_TRUE(ftp->PutFile(Local("1"), L"x\U0001F600.txt"));
  ASSERT_TRUE(ftp->PutFile(Local("2"), L"x\U0001F603.txt"));
  const std::string folder = remote_.path() + "/\xE4\xBB\xB7\xE6\xA0\xBC\xF0\x9F\x93\x88/";
  EXPECT_EQ(ReadFileBytes(folder + "x\xF0\x9F\x98\x80.txt"), "grinning");
  EXPECT_EQ(ReadFileBytes(folder + "x\xF0\x9F\x98\x83.txt"), "smiling");

  ASSERT_TRUE(ftp->GetFile(L"x\U0001F600.txt", Local("back1")));
  ASSERT_TRUE(ftp->GetFile(L"/价格\U0001F4C8/x\U0001F603.txt", Local("back2")));
  EXPECT_EQ(ReadFileBytes(local_.File("back1")), "grinning");
  EXPECT_EQ(ReadFileBytes(local_.File("back2")), "smiling");
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpUtf8Test, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "pyftpdlib" : "scripted"; });

}  // namespace
