// The update check against a local HTTPS server that the test starts with a certificate of
// its own CA: answers, questions, downloads with their digests, refused targets, failures of
// every kind, and quitting during a download.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "app/base/settings_store.h"
#include "support/test_support.h"
#include "update/https_client.h"
#include "update/update_check.h"

// Runs whole update checks against a Python HTTPS server started for each test, with certificates
// made once for the suite. A test puts an answer and packages under Root(), runs Check(), and then
// looks at the recorded hook calls, the install folder, the settings and the server's
// requests.log. The environment variables and settings that steer a check must be in place before
// it starts, and SetUp() gives them working values that some tests then change. `environ` passes
// this process's environment on to the server.
extern char** environ;

namespace {

using namespace zx::update;
using zx::test::ReadFile;
using zx::test::RunProgram;
using zx::test::WriteFile;

// A CA, a server certificate for 127.0.0.1 signed by it, and a second CA that signed nothing.
struct Certificates {
    zx::test::TempDir dir;
    bool ok = false;
    Certificates() {
        // Success means exit code 0. The && chain below stops at the first command that fails and
        // leaves `ok` false, which SetUp() reports.
        const auto run = [&](std::vector<std::string> argv) {
            return RunProgram(argv).exitCode == 0;
        };
        // The / binds tighter than the +, so this is "ec:" followed by the full path, the form in
        // which openssl takes a parameter file for a new key.
        const std::string ec = "ec:" + dir / "ec.pem";
        // TLS clients compare the host they connect to with this extension, and the tests connect
        // by IP address, so the address must be listed as an IP entry.
        WriteFile(dir / "ext.cnf", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        // The order matters: the curve file is read by the three key-making commands, and the CA
        // must exist before it can sign the server's request. -nodes leaves the keys without a
        // passphrase, so the server can load them unattended.
        ok = run({"openssl", "ecparam", "-name", "prime256v1", "-out", dir / "ec.pem"}) &&
             run({"openssl", "req", "-x509", "-newkey", ec, "-nodes", "-keyout", dir / "ca.key",
                  "-out", dir / "ca.pem", "-days", "2", "-subj", "/CN=Zolvex test CA"}) &&
             run({"openssl", "req", "-x509", "-newkey", ec, "-nodes", "-keyout", dir / "other.key",
                  "-out", dir / "other.pem", "-days", "2", "-subj", "/CN=Other CA"}) &&
             run({"openssl", "req", "-newkey", ec, "-nodes", "-keyout", dir / "srv.key", "-out",
                  dir / "srv.csr", "-subj", "/CN=127.0.0.1"}) &&
             run({"openssl", "x509", "-req", "-in", dir / "srv.csr", "-CA", dir / "ca.pem",
                  "-CAkey", dir / "ca.key", "-CAcreateserial", "-out", dir / "srv.pem", "-days",
                  "2", "-extfile", dir / "ext.cnf"});
    }
};

// The test server on a free port, serving `root`.
class Server {
  public:
    // Starts the server with its standard output on a pipe and takes the first line it prints as
    // the port. If any step fails, pid_ stays -1 or port_ stays empty, and Ok() is false.
    Server(const std::string& root, const Certificates& certs) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        std::vector<std::string> args = {"python3", ZX_UPDATE_TEST_SERVER, root,
                                         certs.dir / "srv.pem", certs.dir / "srv.key"};
        std::vector<char*> argv;
        // argv points into the strings of `args`, which must therefore stay unchanged until the
        // spawn call has returned. The list has to end with a null pointer.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawnp returns an error number instead of setting errno. pid_ is reset because its
        // value is unspecified after a failure.
        if (posix_spawnp(&pid_, "python3", &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        // The parent's copy of the write end has to go before reading. Otherwise a server that
        // dies without printing a line would never cause end of file, and the read below would
        // wait for ever.
        close(fds[1]);
        std::string line;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
        close(fds[0]);
        port_ = line;
    }
    ~Server() {
        // The guard matters because kill() with -1 signals every process the user may signal.
        // waitpid() then collects the killed child so that no zombie remains.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    std::string Url() const { return "https://127.0.0.1:" + port_; }
    bool Ok() const { return pid_ > 0 && !port_.empty(); }

  private:
    pid_t pid_ = -1;
    std::string port_;
};

class UpdateCheckTest : public ::testing::Test {
  protected:
    // Making the certificates takes five openssl runs, so the tests of the suite share one set.
    static void SetUpTestSuite() { certs_ = new Certificates; }
    static void TearDownTestSuite() {
        delete certs_;
        certs_ = nullptr;
    }

    void SetUp() override {
        // A fatal failure here leaves SetUp() early, and the test body is not run.
        ASSERT_TRUE(certs_->ok) << "openssl could not make the test certificates";
        // The settings go to a private config folder. This has to come before the WriteSetting()
        // calls below, which would otherwise change the user's own file.
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
        std::filesystem::create_directories(dir_ / "tmp");
        // Makes the check accept the test CA. A test that points this at other.pem sees the
        // connection fail.
        setenv("ZOLVEX_UPDATE_CA_FILE", (certs_->dir / "ca.pem").c_str(), 1);
        std::filesystem::create_directories(Root() + "/api/zolvex/v1");
        std::filesystem::create_directories(Install());
        server_ = std::make_unique<Server>(Root(), *certs_);
        ASSERT_TRUE(server_->Ok());
        // The address can be stored only now, because the port is not known until the server has
        // printed it.
        zx::app::WriteSetting("UpdateBaseUrl", server_->Url());
        // Downloads whose target begins with %INST_DIR% end up in this folder.
        zx::app::WriteSetting("InstallPath", Install());
    }
    void TearDown() override {
        unsetenv("ZOLVEX_UPDATE_CA_FILE");
        unsetenv("TMPDIR");
    }

    std::string Root() const { return dir_ / "www"; }
    std::string Install() const { return dir_ / "install"; }

    // Serves `bytes` at /PATH and returns its URL.
    std::string Serve(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(Root() + path).parent_path());
        WriteFile(Root() + path, bytes);
        return server_->Url() + path;
    }
    // Hashes the file on disk, so Serve() must have written that path first.
    std::string Digest(const std::string& path) { return FileSha256(Root() + path); }
    // `data` is raw JSON text placed unchanged in the success envelope. A later call overwrites
    // the answer for the next request.
    void Answer(const std::string& data) {
        Serve("/api/zolvex/v1/checkUpdate", R"({"result":"success","data":)" + data + "}");
    }

    // Runs one check to its end; the question is answered with `yes`.
    void Check(bool silent, bool yes = true) {
        UpdateHooks hooks;
        // The check works while the caller goes on, so the hooks lock the vectors they fill. The
        // tests read those vectors without the lock, after Wait() has returned.
        hooks.showBox = [this, yes](const UpdateBox& box, const std::atomic<bool>&) {
            std::lock_guard lock(mutex_);
            boxes_.push_back(box);
            return box.kind == BoxKind::Question ? yes : true;
        };
        hooks.openPackage = [this](const std::string& path) {
            std::lock_guard lock(mutex_);
            opened_.push_back(path);
            return true;
        };
        hooks.startProgram = [this](const std::vector<std::string>& argv) {
            std::lock_guard lock(mutex_);
            started_.push_back(argv);
            return true;
        };
        UpdateCheck check(hooks);
        // "A" or "U" is sent to the server as the `tp` parameter. If the assertion fails, only
        // Check() is left and the calling test goes on.
        ASSERT_TRUE(check.Start(silent, silent ? "A" : "U"));
        check.Wait();
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const UpdateBox& b : boxes_) texts.push_back(b.text);
        return texts;
    }
    // Files left in the install folder whose names start with '.' (temporary downloads).
    bool LeftoverTemporaries() const {
        // Searches subfolders too, since a target may lie below the install folder, as data/a.dat
        // does.
        for (const auto& e : std::filesystem::recursive_directory_iterator(Install())) {
            if (e.path().filename().string()[0] == '.') return true;
        }
        return false;
    }

    static Certificates* certs_;
    zx::test::TempDir dir_;
    std::unique_ptr<Server> server_;
    std::mutex mutex_;
    std::vector<UpdateBox> boxes_;
    std::vector<std::string> opened_;
    std::vector<std::vector<std::string>> started_;
};

Certificates* UpdateCheckTest::certs_ = nullptr;

const char kConnectFailed[] = "업데이트 서버에 연결하지 못했습니다.";
const char kDownloadFailed[] = "업데이트 다운로드에 실패했습니다.";

TEST_F(UpdateCheckTest, UpToDateSaysSoOnlyWhenTheUserAsked) {
    Answer(R"({"update_available":false,"latest_version":10400})");
    Check(true);
    EXPECT_TRUE(boxes_.empty());
    Check(false);
    // Exactly one box after two checks shows that the silent one added nothing.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"현재 최신 버전입니다."});
    const std::string requests = ReadFile(Root() + "/requests.log");
    EXPECT_NE(requests.find("/api/zolvex/v1/checkUpdate?platform=linux&arch=x86_64&appver=10400"
                            "&tp=A Zolvex/10400"),
              std::string::npos)
        << requests;
    // The log keeps both requests, so the silent and the requested check can be told apart by
    // their `tp` value.
    EXPECT_NE(requests.find("&tp=U Zolvex/10400"), std::string::npos);
}

TEST_F(UpdateCheckTest, AnUpdateIsAskedForThenDownloadedVerifiedAndOpened) {
    const std::string url = Serve("/dl/zolvex_1.5.0_amd64.deb", "package bytes");
    // In the raw string, \\n reaches the JSON parser as an escaped backslash and an n. The notes
    // therefore hold those two characters, and the check must turn them into a line break. The
    // stated size 13 is the length of "package bytes".
    Answer(R"({"update_available":true,"latest_version":10500,"download_url":")" + url +
           R"(","download_sha256":")" + Digest("/dl/zolvex_1.5.0_amd64.deb") +
           R"(","download_filesize":13,"download_save_as":"%INST_DIR%/zolvex.deb",)"
           R"("release_notes":"First line\\nSecond line"})");
    // The check is silent, yet an available update still brings up the question. Declining must
    // end it before anything is stored.
    Check(true, false);  // declined
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].kind, BoxKind::Question);
    EXPECT_EQ(boxes_[0].text, "First line\nSecond line");
    EXPECT_FALSE(zx::test::FileExists(Install() + "/zolvex.deb"));
    EXPECT_TRUE(opened_.empty());

    boxes_.clear();
    Check(true, true);  // accepted
    EXPECT_EQ(ReadFile(Install() + "/zolvex.deb"), "package bytes");
    EXPECT_EQ(opened_, std::vector<std::string>{Install() + "/zolvex.deb"});
    EXPECT_FALSE(LeftoverTemporaries());
}

TEST_F(UpdateCheckTest, AForcedUpdateIsNotAskedFor) {
    const std::string url = Serve("/dl/p.deb", "forced");
    Answer(R"({"update_available":true,"force_update":true,"download_url":")" + url +
           R"(","download_sha256":")" + Digest("/dl/p.deb") +
           R"(","download_save_as":"%TEMP%/p.deb"})");
    Check(true);
    EXPECT_TRUE(boxes_.empty());
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(ReadFile(opened_[0]), "forced");
    // The package sits in the check's private folder, which only its owner can enter.
    struct stat st {};
    ASSERT_EQ(stat(std::filesystem::path(opened_[0]).parent_path().c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: 0700 gives the owner full access
    // and others none.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(UpdateCheckTest, FailedChecksWarnOnlyWhenTheUserAsked) {
    // Each `arrange` spoils one thing in an otherwise working setup, and it runs inside the loop,
    // not when the table is built. The last answer is over the limit because 1,100,000 characters
    // exceed 1,048,576 bytes.
    struct Case {
        const char* what;
        std::function<void()> arrange;
    } cases[] = {
        {"offline", [&] { zx::app::WriteSetting("UpdateBaseUrl", "https://127.0.0.1:1"); }},
        {"no service configured", [&] { zx::app::WriteSetting("UpdateBaseUrl", ""); }},
        {"a certificate of another CA",
         [&] { setenv("ZOLVEX_UPDATE_CA_FILE", (certs_->dir / "other.pem").c_str(), 1); }},
        {"plain http", [&] { zx::app::WriteSetting("UpdateBaseUrl", "http://127.0.0.1:1"); }},
        {"a redirect to http",
         [&] {
             // A file named after the path plus ".location" makes the server answer with a
             // redirect to its content. ".status" sets the status code in the same way.
             Serve("/api/zolvex/v1/checkUpdate.location",
                   "http://127.0.0.1:1/api/zolvex/v1/checkUpdate");
         }},
        {"status 500",
         [&] {
             Answer(R"({"update_available":false})");
             Serve("/api/zolvex/v1/checkUpdate.status", "500");
         }},
        {"a wrongly typed value", [&] { Answer(R"({"latest_version":"10500"})"); }},
        {"an answer over 1 MiB",
         [&] { Answer(R"({"release_notes":")" + std::string(1100000, 'x') + R"("})"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes what the previous case changed, so that each failure has a single cause. remove()
        // only returns false for a file that is not there, so cases that made none need no special
        // handling.
        zx::app::WriteSetting("UpdateBaseUrl", server_->Url());
        setenv("ZOLVEX_UPDATE_CA_FILE", (certs_->dir / "ca.pem").c_str(), 1);
        std::filesystem::remove(Root() + "/api/zolvex/v1/checkUpdate.location");
        std::filesystem::remove(Root() + "/api/zolvex/v1/checkUpdate.status");
        Answer(R"({"update_available":false})");
        c.arrange();
        boxes_.clear();
        // The same failure is run twice: silent, it must show nothing; asked for by the user, it
        // must show exactly one warning.
        Check(true);
        EXPECT_TRUE(boxes_.empty());
        Check(false);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{kConnectFailed});
    }
}

TEST_F(UpdateCheckTest, AnUnverifiedOrMisplacedPackageIsNeitherKeptNorOpened) {
    const std::string url = Serve("/dl/p.deb", "tampered");
    const std::string good = Digest("/dl/p.deb");
    // It has the length of a SHA-256 digest in hex, so this case is about a digest that differs,
    // not one that is malformed.
    const std::string wrong(64, '0');
    // The cases about size, target and download address carry the right digest, so the digest
    // cannot be what rejects them. "tampered" is 8 bytes long, against the 3 stated in the size
    // case.
    struct Case {
        const char* what;
        std::string fields;
    } cases[] = {
        {"digest mismatch",
         R"("download_sha256":")" + wrong + R"(","download_save_as":"%INST_DIR%/p.deb")"},
        {"no digest", R"("download_save_as":"%INST_DIR%/p.deb")"},
        {"size mismatch", R"("download_sha256":")" + good +
                              R"(","download_filesize":3,"download_save_as":"%INST_DIR%/p.deb")"},
        {"a ../ target",
         R"("download_sha256":")" + good + R"(","download_save_as":"%INST_DIR%/../p.deb")"},
        {"an absolute target elsewhere",
         R"("download_sha256":")" + good + R"(","download_save_as":")" + dir_ / "p.deb" + R"(")"},
        {"a non-https download",
         R"("download_sha256":")" + good +
             R"(","download_save_as":"%INST_DIR%/p.deb","download_url":"http://127.0.0.1:1/p")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last case brings its own download_url. The usual one is left out there so that the
        // key does not appear twice in the object.
        const std::string urlField = std::string(c.fields).find("download_url") == std::string::npos
                                         ? R"("download_url":")" + url + R"(",)"
                                         : "";
        Answer(R"({"update_available":true,"force_update":true,)" + urlField + c.fields + "}");
        boxes_.clear();
        opened_.clear();
        Check(true);
        // Unlike a failed check, a failed download is reported even when the check is silent. The
        // update is forced, so no question comes before this box.
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{kDownloadFailed});
        EXPECT_TRUE(opened_.empty());
        EXPECT_FALSE(zx::test::FileExists(Install() + "/p.deb"));
        // Both the ../ target and the absolute one would land here, because the install folder
        // lies directly in dir_.
        EXPECT_FALSE(zx::test::FileExists(dir_ / "p.deb"));
        EXPECT_FALSE(LeftoverTemporaries());
    }
}

TEST_F(UpdateCheckTest, AuxiliaryFilesAreRecordedOnlyWithAVersion) {
    const std::string a = Serve("/dl/a.dat", "aux a");
    const std::string b = Serve("/dl/b.dat", "aux b");
    // File a has a version, b has none but names a program in the install folder, and c names a
    // program outside it. No main update is offered, so these files are handled without one.
    Answer(R"({"update_available":false,"files":[)"
           R"({"name":"a","version":3,"download_url":")" +
           a + R"(","download_sha256":")" + Digest("/dl/a.dat") +
           R"(","download_save_as":"%INST_DIR%/data/a.dat"},)"
           R"({"name":"b","download_url":")" +
           b + R"(","download_sha256":")" + Digest("/dl/b.dat") +
           R"(","download_save_as":"%INST_DIR%/b.dat","run_cmd":"%INST_DIR%/tool",)"
           R"("run_arg":"--file '%INST_DIR%/b.dat' --x=\"1 2\""},)"
           R"({"name":"c","download_url":")" +
           b + R"(","download_sha256":")" + Digest("/dl/b.dat") +
           R"(","download_save_as":"%INST_DIR%/c.dat","run_cmd":"/bin/sh","run_arg":"-c id"}]})");
    Check(true);
    // Nothing in the test creates the data folder, so the check has to make it.
    EXPECT_EQ(ReadFile(Install() + "/data/a.dat"), "aux a");
    EXPECT_EQ(ReadFile(Install() + "/b.dat"), "aux b");
    EXPECT_EQ(zx::app::ReadSettingNumber("filever_a"), 3u);
    EXPECT_FALSE(zx::app::ReadSettingNumber("filever_b").has_value());
    // Only the program inside the allowed folders is started, with its words as they were.
    const std::vector<std::vector<std::string>> expected = {
        {Install() + "/tool", "--file", Install() + "/b.dat", "--x=1 2"}};
    // Quotes group words and are then removed: --x="1 2" becomes the single word --x=1 2.
    // %INST_DIR% is replaced in the program and in its arguments. The command of c is missing from
    // the list.
    EXPECT_EQ(started_, expected);

    // A recorded version that is not older skips the download; an unversioned file comes again.
    std::filesystem::remove(Install() + "/data/a.dat");
    // With both files gone, whichever exists after the next check must have been downloaded again.
    std::filesystem::remove(Install() + "/b.dat");
    Check(true);
    EXPECT_FALSE(zx::test::FileExists(Install() + "/data/a.dat"));
    EXPECT_TRUE(zx::test::FileExists(Install() + "/b.dat"));
}

TEST_F(UpdateCheckTest, QuittingDuringADownloadEndsAtOnceAndLeavesNothing) {
    // The digest is made up; the check is stopped before the download ends, so it is never
    // compared.
    Answer(R"({"update_available":true,"force_update":true,"download_url":")" + server_->Url() +
           R"(/slow/p.deb","download_sha256":")" + std::string(64, 'a') +
           R"(","download_save_as":"%INST_DIR%/p.deb"})");
    UpdateCheck check(UpdateHooks{});
    ASSERT_TRUE(check.Start(true, "A"));
    EXPECT_FALSE(check.Start(true, "A"));  // one check at a time
    // Wait until the download is under way.
    for (int i = 0;
         i < 200 && ReadFile(Root() + "/requests.log").find("/slow/") == std::string::npos; ++i) {
        // 200 rounds of 20 ms limit the wait to about 4 s if the request never comes.
        usleep(20000);
    }
    // Without this the test could pass by stopping a check that had not begun its download.
    ASSERT_NE(ReadFile(Root() + "/requests.log").find("/slow/"), std::string::npos);
    check.Stop();
    // Stop() must not return until the check has ended, so the folder can be examined straight
    // away.
    EXPECT_FALSE(check.Running());
    EXPECT_FALSE(zx::test::FileExists(Install() + "/p.deb"));
    EXPECT_FALSE(LeftoverTemporaries());
}

}  // namespace
