/*
 * Loopback test fixtures: LoopbackServer forks python3 on a support script and reads its stdout
 * until a "ready <port>" line; RawGet and FloodEnd query such a server over their own sockets;
 * TestPki writes an openssl configuration and runs the openssl tool to make an authority and leaf
 * certificates; HttpsTestServers combines both into four servers, one per certificate case;
 * HeldLoopbackPort keeps a kernel-chosen port bound for its lifetime.
 */
#include "tests/support/loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/deadline.h"

namespace testsupport {

std::string SupportScript(const std::string &name) {
  return std::string(TICKORA_SOURCE_DIR) + "/tests/support/" + name;
}

LoopbackServer::LoopbackServer(const std::string &script, const std::vector<std::string> &args, int startTimeoutMs) {
  int out[2];
  // The read end is close-on-exec so the server does not inherit it; the write end becomes stdout
  // through dup2, which drops that flag.
  if (pipe2(out, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return;
  }
  std::vector<std::string> argv = {"python3", "-u", script};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = fork();
  if (pid < 0) {
    error_ = "fork failed";
    close(out[0]);
    close(out[1]);
    return;
  }
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    std::vector<char *> cargv;
    for (std::string &a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    execvp("python3", cargv.data());
    // A failed exec ends the child at once, which the parent sees as the pipe closing: "server
    // ended".
    _exit(127);
  }
  pid_ = pid;
  // The parent must drop its copy of the write end, or read would never see end-of-file when the
  // server dies and the loop would wait out the whole time-out.
  close(out[1]);
  // Read until the ready line or the time-out.
  std::string seen;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(startTimeoutMs);
  while (port_ == 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      error_ = "no ready line: " + seen;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    // A poll time-out or interruption goes back to recompute the time left, so the deadline check
    // is what ends a silent wait.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[256];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) {
      error_ = "server ended: " + seen;
      break;
    }
    seen.append(buf, static_cast<size_t>(n));
    size_t at = seen.find("ready ");
    // The newline is required so a number split across reads is not cut short: with "ready 41"
    // then "235\n", parsing waits for the second read; for "boot\nready 41235\n", at is 5 and atoi
    // stops at the newline, giving 41235.
    if (at != std::string::npos && seen.find('\n', at) != std::string::npos) port_ = std::atoi(seen.c_str() + at + 6);
  }
  close(out[0]);  // the server's later output goes nowhere (it writes none)
}

LoopbackServer::~LoopbackServer() { EndChild(pid_); }

// When start failed port_ is 0, so the URL then names port 0.
std::string LoopbackServer::Url(const std::string &path, bool https) const {
  return std::string(https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::string RawGet(int port, const std::string &path) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return std::string();
  // Ten-second send and receive limits make a server that stays silent end the read loop with an
  // error rather than block it.
  const timeval limit{10, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string response;
  if (connect(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
    // HTTP/1.0 makes the server close after its response, which is what ends the read loop.
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (write(s, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      char buf[4096];
      ssize_t got;
      while ((got = read(s, buf, sizeof buf)) > 0) response.append(buf, static_cast<size_t>(got));
    }
  }
  close(s);
  return response;
}

// Polls the server's /sent page every 50 ms until its body is no longer "running" or the limit
// passes.
std::string FloodEnd(const LoopbackServer &server, const std::string &key, std::chrono::milliseconds limit) {
  std::string end = "running";
  WaitUntil(
      [&] {
        const std::string response = RawGet(server.port(), "/sent?key=" + key);
        const size_t body = response.find("\r\n\r\n");
        // In "HTTP/1.0 200 OK" the status code sits at offsets 9 to 11; a failed or short answer
        // leaves the last result, so the poll goes on.
        if (response.size() > 12 && response.compare(9, 3, "200") == 0 && body != std::string::npos)
          end = response.substr(body + 4);
        return end != "running";
      },
      limit, [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
  return end;
}

namespace {

// True only when the shell command exits with status 0; its output is discarded.
bool Run(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string Quote(const std::string &s) { return "'" + s + "'"; }

}  // namespace

// Any directory failure returns early with ok_ still false, which also makes every later Issue
// return empty paths.
TestPki::TestPki(const std::string &dir, const std::string &name) : dir_(dir + "/" + name) {
  std::error_code ec;
  std::filesystem::create_directories(dir_ + "/newcerts", ec);
  if (ec) return;
  // An empty index.txt and a starting serial are the database files that the ca section's
  // configuration names for openssl ca.
  std::ofstream(dir_ + "/index.txt").flush();
  std::ofstream(dir_ + "/serial") << "1000\n";
  config_ = dir_ + "/ca.cnf";
  std::ofstream cfg(config_);
  cfg << "[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = unused\n"
         "[v3_ca]\nbasicConstraints = critical,CA:TRUE\nkeyUsage = critical,keyCertSign,cRLSign\n"
         "subjectKeyIdentifier = hash\n"
         "[ca]\ndefault_ca = CA_default\n"
         "[CA_default]\ndir = "
      << dir_
      << "\ndatabase = $dir/index.txt\nnew_certs_dir = $dir/newcerts\nserial = $dir/serial\n"
         "default_md = sha256\npolicy = policy_any\nunique_subject = no\nemail_in_dn = no\ncopy_extensions = none\n"
         "[policy_any]\ncommonName = supplied\n";
  cfg.close();
  caFile_ = dir_ + "/ca.pem";
  caKey_ = dir_ + "/ca.key";
  // A self-signed authority with an unencrypted P-256 key; ok_ is true only when openssl exits
  // with 0.
  ok_ = Run("openssl req -x509 -config " + Quote(config_) +
            " -extensions v3_ca -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + Quote(caKey_) +
            " -out " + Quote(caFile_) + " -days 3650 -subj " + Quote("/CN=Tickora Test " + name));
}

TestPki::Leaf TestPki::Issue(const std::string &leafName, const std::vector<std::string> &altNames, bool expired) {
  Leaf leaf{dir_ + "/" + leafName + ".pem", dir_ + "/" + leafName + ".key"};
  std::string csr = dir_ + "/" + leafName + ".csr";
  std::string ext = dir_ + "/" + leafName + ".ext";
  std::string sans;
  for (const std::string &n : altNames) sans += (sans.empty() ? "" : ",") + n;
  std::ofstream(ext) << "basicConstraints=CA:FALSE\nsubjectAltName=" << sans
                     << "\nextendedKeyUsage=serverAuth\nkeyUsage=digitalSignature\n";
  std::string dates = expired ? " -startdate 20200101000000Z -enddate 20210101000000Z" : " -days 365";
  // Each step runs only after the one before it succeeded: the authority, then the request and
  // key, then the signing.
  bool made =
      ok_ &&
      Run("openssl req -new -config " + Quote(config_) +
          " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + Quote(leaf.key) + " -out " +
          Quote(csr) + " -subj " + Quote("/CN=" + leafName)) &&
      Run("openssl ca -batch -notext -config " + Quote(config_) + " -cert " + Quote(caFile_) + " -keyfile " +
          Quote(caKey_) + " -in " + Quote(csr) + " -out " + Quote(leaf.cert) + " -extfile " + Quote(ext) + dates);
  // Files made before a failed step stay in the directory; only the returned paths are empty.
  if (!made) return Leaf{};
  return leaf;
}

HttpsTestServers::HttpsTestServers(const std::string &dir, const std::vector<std::string> &extraArgs) {
  trusted = std::make_unique<TestPki>(dir, "trusted");
  stranger = std::make_unique<TestPki>(dir, "stranger");
  auto start = [&](const TestPki::Leaf &leaf) {
    std::vector<std::string> args = {"--cert", leaf.cert, "--key", leaf.key};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    return std::make_unique<LoopbackServer>(SupportScript("httpserver.py"), args);
  };
  // An empty Leaf still starts the script, only with empty certificate and key paths.
  good = start(trusted->Issue("good", {"IP:127.0.0.1", "DNS:localhost"}));
  wrongName = start(trusted->Issue("wrongname", {"DNS:wrong.example"}));
  expired = start(trusted->Issue("expired", {"IP:127.0.0.1"}, true));
  unknownCa = start(stranger->Issue("unknown", {"IP:127.0.0.1"}));
}

HeldLoopbackPort::HeldLoopbackPort(bool listening) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  // Port 0 lets the kernel choose a free port, and getsockname reads back which one; any failing
  // step leaves fd_ at -1 and port_ at 0.
  if (bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || (listening && listen(fd_, 16) != 0) ||
      getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
    close(fd_);
    fd_ = -1;
    return;
  }
  port_ = ntohs(a.sin_port);
}

// Closing the socket frees the port for other processes.
HeldLoopbackPort::~HeldLoopbackPort() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace testsupport
