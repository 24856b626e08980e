// The summary-table writers: CSV text and files, XLSX workbooks checked through their parts
// and through another reader (xlsx2csv), and the all-or-nothing replacement of the target that
// keeps its permissions and links and names the reason of a failure.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "io/table_writers.h"
#include "io/xlsx/xlsx_reader.h"
#include "io/xlsx/zip_archive.h"
#include "platform/atomic_file.h"
#include "platform/read_error.h"
#include "spreadsheet_test_util.h"
#include "tests/file_size_limit.h"

namespace tovarin {
namespace {

namespace fs = std::filesystem;
using test::same_cell;

#ifdef _WIN32
const std::string kEol = "\r\n";
#else
const std::string kEol = "\n";
#endif

// A summary table of the shape the analysis produces: three whole-number columns, the
// rest formatted text (labels chosen to need quoting or to look like numbers and formulas).
DoseTable summary_table() {
    DoseTable t;
    auto text = [](const char* name, std::vector<std::string> v) {
        std::vector<Cell> cells(v.begin(), v.end());
        return Column::mixed(name, std::move(cells));
    };
    t.add_column(text("Treatment", {"Malathion, 5% EC", "say \"hi\"", "=1+1", "10"}));
    t.add_column(Column::integer("Observations", {6, 6, 5, 4}));
    t.add_column(Column::integer("Trials", {120, 118, 100, 80}));
    t.add_column(text("Distribution", {"Probit", "Probit", "Probit", "Probit"}));
    t.add_column(text("LogLik", {"-12.3456", "-8.5", "nan", "-1e-05"}));
    t.add_column(Column::integer("DF", {4, 4, 3, 2}));
    t.add_column(text("Slope (±SE)", {"2.345 (±0.4567)", "1.2 (±0.3)", "nan (±nan)", "1 (±1)"}));
    t.add_column(text("LC50 (95% CI)", {"4.321 (3.1–5.9)", "9.87 (7.1–13.2)", "nan (nan–nan)",
                                        "http://example.org"}));
    return t;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() /
               ("tovarin_writers_" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(path), {}));
    }
};

TEST(CsvWriter, MinimalQuotingAndPlainNumbers) {
    const std::string want =
        "Treatment,Observations,Trials,Distribution,LogLik,DF,Slope (±SE),LC50 (95% CI)" + kEol +
        "\"Malathion, 5% EC\",6,120,Probit,-12.3456,4,2.345 (±0.4567),4.321 (3.1–5.9)" + kEol +
        "\"say \"\"hi\"\"\",6,118,Probit,-8.5,4,1.2 (±0.3),9.87 (7.1–13.2)" + kEol +
        "=1+1,5,100,Probit,nan,3,nan (±nan),nan (nan–nan)" + kEol +
        "10,4,80,Probit,-1e-05,2,1 (±1),http://example.org" + kEol;
    EXPECT_EQ(to_csv_text(summary_table()), want);
}

TEST(CsvWriter, FieldsAndColumnKinds) {
    DoseTable t;
    t.add_column(Column::mixed(
        "label", {std::string("a\nb"), std::string("c\rd"), std::string(""), std::monostate{}}));
    t.add_column(Column::real("dose", {2.0, 0.1, 1e-5, std::nan("")}));
    t.add_column(Column::mixed("mixed", {std::int64_t{3}, 2.5, true, DateTime{2021, 3, 15}}));
    EXPECT_EQ(to_csv_text(t), "label,dose,mixed" + kEol + "\"a\nb\",2.0,3" + kEol +
                                  "\"c\rd\",0.1,2.5" + kEol + ",1e-05,True" + kEol +
                                  ",,2021-03-15 00:00:00" + kEol);
    // A header-only table is one line.
    DoseTable empty;
    empty.add_column(Column::integer("n", {}));
    EXPECT_EQ(to_csv_text(empty), "n" + kEol);
}

TEST(CsvWriter, FileIsTheTextWithoutBomAndReplacesTheTarget) {
    TempDir dir;
    const fs::path out = dir.path / "tox.csv";
    std::ofstream(out) << "older, longer content that must disappear entirely\n";
    write_csv(summary_table(), out.string());
    const std::string bytes = slurp(out);
    EXPECT_EQ(bytes, to_csv_text(summary_table()));
    EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(dir.entries(), 1u);  // no temporary left behind
    EXPECT_THROW(write_csv(summary_table(), (dir.path / "no/such/folder/t.csv").string()),
                 WriteError);
}

// Reads the parts of a written workbook.
std::string part(const fs::path& xlsx, const std::string& name) {
    return ZipArchive::open_file(xlsx.string()).read(name);
}

TEST(XlsxWriter, TextsStayTextAndCountsAreNumbers) {
    TempDir dir;
    const fs::path out = dir.path / "tox.xlsx";
    write_xlsx(summary_table(), out.string());

    EXPECT_NE(part(out, "xl/workbook.xml").find("<sheet name=\"Toxicity\""), std::string::npos);
    const std::string sheet = part(out, "xl/worksheets/sheet1.xml");
    EXPECT_EQ(sheet.find("<f>"), std::string::npos) << "no formula may be written";

    // Our own reader and the parts agree: counts numeric, everything else text unchanged.
    const DoseTable back = read_xlsx(out.string());
    const DoseTable want = summary_table();
    ASSERT_EQ(back.columns.size(), want.columns.size());
    ASSERT_EQ(back.rows(), want.rows());
    for (std::size_t c = 0; c < want.columns.size(); ++c) {
        SCOPED_TRACE(test::name_of(want.columns[c]));
        EXPECT_EQ(test::name_of(back.columns[c]), test::name_of(want.columns[c]));
        EXPECT_EQ(back.columns[c].kind, want.columns[c].kind);
        for (std::size_t r = 0; r < want.rows(); ++r)
            EXPECT_TRUE(same_cell(back.columns[c].cell(r), want.columns[c].cell(r)));
    }
}

TEST(XlsxWriter, HeaderFormatIsInTheStyles) {
    TempDir dir;
    const fs::path out = dir.path / "tox.xlsx";
    write_xlsx(summary_table(), out.string());
    const std::string styles = part(out, "xl/styles.xml");
    EXPECT_NE(styles.find("<b/>"), std::string::npos);
    for (const char* side : {"<left style=\"thin\">", "<right style=\"thin\">",
                             "<top style=\"thin\">", "<bottom style=\"thin\">"})
        EXPECT_NE(styles.find(side), std::string::npos) << side;
    EXPECT_NE(styles.find("horizontal=\"center\""), std::string::npos);
    EXPECT_NE(styles.find("vertical=\"top\""), std::string::npos);
    // Header cells carry the format (s="1"); data cells carry none.
    const std::string sheet = part(out, "xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("<c r=\"A1\" s=\"1\""), std::string::npos);
    EXPECT_NE(sheet.find("<c r=\"H1\" s=\"1\""), std::string::npos);
    EXPECT_EQ(sheet.find("<c r=\"A2\" s="), std::string::npos);
    EXPECT_EQ(sheet.find("<c r=\"B2\" s="), std::string::npos);
}

TEST(XlsxWriter, CreationTimeIsSourceDateEpochWhenSet) {
    TempDir dir;
    const fs::path out = dir.path / "tox.xlsx";
#ifdef _WIN32
    _putenv_s("SOURCE_DATE_EPOCH", "1700000000");
    write_xlsx(summary_table(), out.string());
    _putenv_s("SOURCE_DATE_EPOCH", "");
#else
    ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    write_xlsx(summary_table(), out.string());
    ::unsetenv("SOURCE_DATE_EPOCH");
#endif
    // 1,700,000,000 s after 1970-01-01T00:00:00Z (date -u -d @1700000000)
    const std::string core = part(out, "docProps/core.xml");
    EXPECT_NE(core.find(">2023-11-14T22:13:20Z</dcterms:created>"), std::string::npos) << core;
}

TEST(XlsxWriter, AnotherReaderSeesTheSameTable) {
    if (std::system("xlsx2csv --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xlsx2csv is not installed; the cross-reader check is skipped";
    TempDir dir;
    const fs::path out = dir.path / "tox.xlsx";
    write_xlsx(summary_table(), out.string());
    const std::string cmd = "xlsx2csv --sheetname Toxicity '" + out.string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), &pclose);
    ASSERT_TRUE(pipe);
    std::string got;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0;) got.append(buf, n);
    // xlsx2csv quotes minimally too and ends lines with "\n".
    std::string want = to_csv_text(summary_table());
    for (std::size_t p; (p = want.find("\r\n")) != std::string::npos;) want.replace(p, 2, "\n");
    EXPECT_EQ(got, want);
}

TEST(XlsxWriter, FailedWriteKeepsTheEarlierFile) {
    TempDir dir;
    const fs::path out = dir.path / "tox.xlsx";
    write_xlsx(summary_table(), out.string());
    const std::string before = slurp(out);

    // A cell text longer than a worksheet cell can hold fails the write half-way.
    DoseTable bad = summary_table();
    bad.columns[0].cells[1] = std::string(40000, 'x');
    EXPECT_THROW(write_xlsx(bad, out.string()), WriteError);
    EXPECT_EQ(slurp(out), before);
    EXPECT_EQ(dir.entries(), 1u);
    // An invalid sheet name fails before anything is written.
    EXPECT_THROW(write_xlsx(summary_table(), out.string(), "bad/name"), WriteError);
    EXPECT_EQ(slurp(out), before);
    EXPECT_EQ(dir.entries(), 1u);
}

#ifndef _WIN32
// Replacing a file: what the user set on it survives, and a failure loses nothing.

using Writer = void (*)(const std::string& path);
void csv_writer(const std::string& path) { write_csv(summary_table(), path); }
void xlsx_writer(const std::string& path) { write_xlsx(summary_table(), path); }
// The report's way: the contents handed over in parts.
void parts_writer(const std::string& path) {
    const std::string text = to_csv_text(summary_table());
    write_parts_atomically(path, [&](const ByteSink& sink) {
        sink(std::string_view(text).substr(0, 10));
        sink(std::string_view(text).substr(10));
    });
}

const struct {
    const char* name;
    Writer write;
    bool text;  // the written bytes equal the CSV text
} kWriters[] = {
    {"csv", csv_writer, true}, {"xlsx", xlsx_writer, false}, {"parts", parts_writer, true}};

fs::perms mode_of(const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; }

TEST(AtomicReplace, KeepsThePermissionsOfTheReplacedFile) {
    const ::mode_t old_umask = ::umask(022);
    for (const auto& w : kWriters) {
        for (const ::mode_t mode : {0600, 0640, 0444, 0755}) {
            SCOPED_TRACE(std::string(w.name) + " mode " + std::to_string(mode));
            TempDir dir;
            const fs::path out = dir.path / "t.out";
            std::ofstream(out) << "old";
            ASSERT_EQ(::chmod(out.c_str(), mode), 0);
            w.write(out.string());
            EXPECT_EQ(mode_of(out), static_cast<fs::perms>(mode));
            EXPECT_NE(slurp(out), "old");
            EXPECT_EQ(dir.entries(), 1u);
        }
        SCOPED_TRACE(std::string(w.name) + " new file");
        TempDir dir;
        w.write((dir.path / "new.out").string());
        EXPECT_EQ(mode_of(dir.path / "new.out"), static_cast<fs::perms>(0644));  // 0666 & ~022
    }
    ::umask(old_umask);
}

TEST(AtomicReplace, WritesThroughASymbolicLinkBesideItsTarget) {
    for (const auto& w : kWriters) {
        const struct {
            const char* name;
            bool relative;
            bool target_exists;
        } cases[] = {{"absolute link", false, true},
                     {"relative link", true, true},
                     {"dangling link", true, false}};
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(w.name) + " " + c.name);
            TempDir dir;
            fs::create_directories(dir.path / "links");
            fs::create_directories(dir.path / "real");
            const fs::path target = dir.path / "real" / "t.out";
            if (c.target_exists) {
                std::ofstream(target) << "old";
                ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
            }
            const fs::path link = dir.path / "links" / "t.out";
            fs::create_symlink(c.relative ? fs::path("../real/t.out") : target, link);

            w.write(link.string());
            EXPECT_TRUE(fs::is_symlink(link));
            EXPECT_EQ(fs::read_symlink(link), c.relative ? fs::path("../real/t.out") : target);
            ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
            if (w.text) {
                EXPECT_EQ(slurp(target), to_csv_text(summary_table()));
            }
            if (c.target_exists) {
                EXPECT_EQ(mode_of(target), fs::perms(0600));
            }
            // No temporary is left in either folder.
            EXPECT_EQ(std::distance(fs::directory_iterator(dir.path / "links"), {}), 1);
            EXPECT_EQ(std::distance(fs::directory_iterator(dir.path / "real"), {}), 1);
        }
    }
}

TEST(AtomicReplace, AFailureNamesFileAndReasonAndLosesNothing) {
    for (const auto& w : kWriters) {
        TempDir dir;
        const fs::path out = dir.path / "t.out";
        std::ofstream(out) << "old contents";
        const struct {
            const char* name;
            std::string path;
            std::string reason;
        } cases[] = {
            {"missing folder", (dir.path / "none" / "t.out").string(), "No such file or directory"},
            {"folder is a file", (out / "t.out").string(), "Not a directory"},
            {"target is a folder", dir.path.string(), "Is a directory"},
            {"target is a pipe", (dir.path / "pipe").string(), "it is a pipe, not a regular file"},
            {"link to a pipe", (dir.path / "to_pipe").string(), "it is a pipe, not a regular file"},
        };
        ASSERT_EQ(::mkfifo((dir.path / "pipe").c_str(), 0600), 0);
        fs::create_symlink("pipe", dir.path / "to_pipe");
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(w.name) + " " + c.name);
            try {
                w.write(c.path);
                ADD_FAILURE() << "no exception";
            } catch (const WriteError& e) {
                EXPECT_EQ(std::string(e.what()), "Could not write " + c.path + ": " + c.reason);
            }
        }
        {
            SCOPED_TRACE(std::string(w.name) + " the disk takes no more");
            const FileSizeLimit limit(100);
            try {
                w.write(out.string());
                ADD_FAILURE() << "no exception";
            } catch (const WriteError& e) {
                EXPECT_EQ(std::string(e.what()),
                          "Could not write " + out.string() + ": File too large");
            }
        }
        {
            SCOPED_TRACE(std::string(w.name) + " a link loop");
            fs::create_symlink("loop2", dir.path / "loop1");
            fs::create_symlink("loop1", dir.path / "loop2");
            const std::string loop = (dir.path / "loop1").string();
            try {
                w.write(loop);
                ADD_FAILURE() << "no exception";
            } catch (const WriteError& e) {
                EXPECT_EQ(std::string(e.what()),
                          "Could not write " + loop + ": Too many levels of symbolic links");
            }
            fs::remove(dir.path / "loop1");
            fs::remove(dir.path / "loop2");
        }
        EXPECT_TRUE(fs::is_fifo(dir.path / "pipe"));
        fs::remove(dir.path / "pipe");
        fs::remove(dir.path / "to_pipe");
        EXPECT_EQ(slurp(out), "old contents");
        EXPECT_EQ(dir.entries(), 1u) << "a temporary was left behind";
    }
}

// Runs `body` in a child process as an ordinary user: when the tests run as root (who may
// write anywhere), as the user nobody, made owner of `dir` and of everything in it. Returns
// the child's exit status: 0 when `body` returned no text, else 1 after printing the text.
int as_ordinary_user(const fs::path& dir, const std::function<std::string()>& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0) {
            constexpr uid_t kNobody = 65534;
            for (const auto& e : fs::recursive_directory_iterator(dir))
                if (::lchown(e.path().c_str(), kNobody, kNobody) != 0) ::_exit(4);
            if (::chown(dir.c_str(), kNobody, kNobody) != 0 || ::setgroups(0, nullptr) != 0 ||
                ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(4);
        }
        std::string failure;
        try {
            failure = body();
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (failure.empty()) ::_exit(0);
        std::fprintf(stderr, "%s\n", failure.c_str());
        std::fflush(stderr);
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(AtomicReplace, PermissionDeniedIsTheReason) {
    for (const auto& w : kWriters) {
        SCOPED_TRACE(w.name);
        TempDir dir;
        const fs::path out = dir.path / "t.out";
        std::ofstream(out) << "old contents";
        ::chmod(dir.path.c_str(), 0555);
        const std::string want = "Could not write " + out.string() + ": Permission denied";
        EXPECT_EQ(as_ordinary_user(dir.path,
                                   [&]() -> std::string {
                                       try {
                                           w.write(out.string());
                                           return "no exception";
                                       } catch (const WriteError& e) {
                                           return e.what() == want ? "" : e.what();
                                       }
                                   }),
                  0);
        ::chmod(dir.path.c_str(), 0755);
        EXPECT_EQ(slurp(out), "old contents");
    }
}

// A write-protected file in a folder the user may write is replaced, as editors replace it,
// by one as protected, whichever the format.
TEST(AtomicReplace, AWriteProtectedFileIsReplacedAndStaysProtected) {
    for (const auto& w : kWriters) {
        for (const ::mode_t mode : {0444, 0400, 0440, 0555}) {
            SCOPED_TRACE(std::string(w.name) + " mode " + std::to_string(mode));
            TempDir dir;
            const fs::path out = dir.path / "t.out";
            std::ofstream(out) << "old";
            ASSERT_EQ(::chmod(out.c_str(), mode), 0);
            EXPECT_EQ(as_ordinary_user(dir.path,
                                       [&] {
                                           w.write(out.string());
                                           return std::string();
                                       }),
                      0);
            EXPECT_EQ(mode_of(out), static_cast<fs::perms>(mode));
            EXPECT_NE(slurp(out), "old");
            EXPECT_EQ(dir.entries(), 1u);
        }
    }
}

// A name up to the longest the folder takes (255 bytes) is written, though its temporary's
// name would be longer: that one is cut, where a character starts.
TEST(AtomicReplace, NamesUpToTheLongestTheFolderTakes) {
    std::string accents;
    for (int i = 0; i < 127; ++i) accents += "\u00e9";  // two bytes each
    const std::string names[] = {
        std::string(200, 'n') + ".csv",
        std::string(238, 'n') + ".csv",
        std::string(246, 'n') + ".xlsx",
        std::string(251, 'n') + ".pdf",
        accents,  // 254 bytes
        "a" + accents,
    };
    for (const auto& w : kWriters) {
        for (const std::string& name : names) {
            SCOPED_TRACE(std::string(w.name) + " " + std::to_string(name.size()) + " bytes");
            TempDir dir;
            const fs::path out = dir.path / name;
            ASSERT_NO_THROW(w.write(out.string()));
            EXPECT_TRUE(fs::is_regular_file(out));
            if (w.text) {
                EXPECT_EQ(slurp(out), to_csv_text(summary_table()));
            }
            EXPECT_EQ(dir.entries(), 1u);
        }
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(std::to_string(name.size()) + " bytes, the temporary's name");
        TempDir dir;
        write_parts_atomically((dir.path / name).string(), [&](const ByteSink&) {
            ASSERT_EQ(dir.entries(), 1u);
            const std::string tmp = fs::directory_iterator(dir.path)->path().filename().string();
            EXPECT_LE(tmp.size(), 255u);
            const std::size_t suffix = tmp.rfind(".tmp-");
            ASSERT_NE(suffix, std::string::npos);
            const std::string stem = tmp.substr(1, suffix - 1);
            EXPECT_EQ(name.compare(0, stem.size(), stem), 0);
            if (stem.size() < name.size()) {
                EXPECT_NE(static_cast<unsigned char>(name[stem.size()]) & 0xC0, 0x80);
            }
        });
    }
}

// libxlsxwriter reports its own failures on stderr, naming the temporary file. Running out of
// file descriptors makes it fail at each of its steps in turn; stderr must stay silent and the
// message must name the user's file.
TEST(XlsxWriter, LibraryFailuresAreOursAndSilent) {
    TempDir dir;
    const fs::path out = dir.path / "t.xlsx";
    const fs::path log = dir.path / "stderr.txt";
    std::fflush(stderr);
    const int saved_stderr = ::dup(2);
    const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(log_fd, 0);
    ::dup2(log_fd, 2);
    ::close(log_fd);

    // A low descriptor limit keeps using them all up quick.
    rlimit saved_limit{};
    ::getrlimit(RLIMIT_NOFILE, &saved_limit);
    rlimit low = saved_limit;
    low.rlim_cur = std::min<rlim_t>(saved_limit.rlim_cur, 256);
    ::setrlimit(RLIMIT_NOFILE, &low);
    std::vector<std::string> messages;
    for (int free_fds = 0; free_fds < 8; ++free_fds) {
        std::vector<int> taken;
        for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) taken.push_back(fd);
        for (int i = 0; i < free_fds && !taken.empty(); ++i) {
            ::close(taken.back());
            taken.pop_back();
        }
        try {
            write_xlsx(summary_table(), out.string());
            messages.push_back("ok");
        } catch (const WriteError& e) {
            messages.push_back(e.what());
        }
        for (int fd : taken) ::close(fd);
    }
    ::setrlimit(RLIMIT_NOFILE, &saved_limit);
    std::fflush(stderr);
    ::dup2(saved_stderr, 2);
    ::close(saved_stderr);

    EXPECT_EQ(slurp(log), "");
    const std::string want = "Could not write " + out.string() + ": Too many open files";
    std::size_t failures = 0;
    for (const std::string& m : messages) {
        SCOPED_TRACE(m);
        if (m == "ok") continue;
        ++failures;
        EXPECT_EQ(m, want);
    }
    EXPECT_GE(failures, 2u) << "the library's own steps were not reached";
    EXPECT_EQ(messages.back(), "ok");
    EXPECT_EQ(dir.entries(), 2u) << "the workbook and the stderr log only";
}
#endif

}  // namespace
}  // namespace tovarin
