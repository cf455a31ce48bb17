#include "adapters/hdiutil/SevenZip.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace SevenZip {

namespace {

using platform::FileDescriptor;

constexpr char kProgram[] = "/usr/bin/7zz";
// Tests name a stand-in for 7-Zip here.
constexpr char kProgramVariable[] = "VANTREL_7ZZ";
// The image descriptor in the child, and the name 7-Zip opens it by.
constexpr int kChildImageFd = 3;
constexpr char kImageName[] = "/dev/fd/3";
// Names printed in another encoding could not be matched with what was written.
constexpr char kLocale[] = "LC_ALL=C.UTF-8";
// Limits on what is read from 7-Zip.
constexpr qsizetype kMaxLineLength = 64 * 1024;
constexpr qsizetype kMaxLinks = 100000;
constexpr qsizetype kMaxLinkContent = PATH_MAX - 1;
// 7-Zip's exit statuses: 0 done, 1 warnings, 2 errors: a damaged image, data that fails
// its check, a full disk, or links it refused to make.
constexpr int kWarningsStatus = 1;
constexpr int kErrorsStatus = 2;
// How 7-Zip tells of a link it did not make because its text climbs with "..", on its
// error channel: the prefix, then the link's path, " : " and its text.
constexpr char kRefusedLinkPrefix[] = "ERROR: Dangerous link path was ignored : ";

using OutputSink = std::function<void(const char*, qsizetype)>;

// Which of 7-Zip's channels the sink of a run reads; the other goes to the null device.
enum class Channel
{
    Output,
    Errors
};

// Runs 7-Zip to its end. Its standard input is the null device; the channel goes to
// `sink`, or to the null device when there is none, as does the other one. Answers the
// exit status, or -1 when it did not start or ended by a signal.
int run(const QList<QByteArray>& arguments, int imageFd, const QByteArray& workingFolder,
        const OutputSink& sink, Channel channel = Channel::Output)
{
    FileDescriptor null(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!null)
        return -1;
    int pipeFds[2] = {-1, -1};
    if (sink && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    FileDescriptor readEnd(pipeFds[0]);
    FileDescriptor writeEnd(pipeFds[1]);

    // Everything the child needs is made before the fork: it only makes system calls.
    const QByteArray program =
        qEnvironmentVariableIsEmpty(kProgramVariable) ? QByteArray(kProgram) : qgetenv(kProgramVariable);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.constData()));
    for (const QByteArray& argument : arguments)
        argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e) {
        if (std::strncmp(*e, "LC_ALL=", 7) != 0)
            envp.push_back(*e);
    }
    envp.push_back(const_cast<char*>(kLocale));
    envp.push_back(nullptr);
    const int output = sink ? writeEnd.get() : null.get();

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // 7-Zip ends with this tool: a killed attach must not go on writing into the
        // folder that the next attach sweeps away.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit(127);
        // First, while every descriptor is still in place: the working folder may be
        // named through one of them.
        if (!workingFolder.isEmpty() && ::chdir(workingFolder.constData()) != 0)
            ::_exit(127);
        const bool errors = channel == Channel::Errors;
        if (::dup2(null.get(), 0) < 0 || ::dup2(errors ? null.get() : output, 1) < 0 ||
            ::dup2(errors ? output : null.get(), 2) < 0)
            ::_exit(127);
        if (imageFd == kChildImageFd ? ::fcntl(imageFd, F_SETFD, 0) < 0 : ::dup2(imageFd, kChildImageFd) < 0)
            ::_exit(127);
        ::close_range(kChildImageFd + 1, ~0U, 0);
        ::execve(program.constData(), argv.data(), envp.data());
        ::_exit(127);
    }

    writeEnd.reset();
    if (sink) {
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            sink(buffer, n);
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Splits what 7-Zip writes into lines, within the line limit, and hands each on.
class LineReader
{
public:
    explicit LineReader(std::function<void(const QByteArray&, bool tooLong)> line) : m_line(std::move(line))
    {}

    void feed(const char* data, qsizetype length)
    {
        for (qsizetype i = 0; i < length; ++i) {
            if (data[i] == '\n') {
                flush();
            } else if (m_text.size() < kMaxLineLength) {
                m_text.append(data[i]);
            } else {
                m_tooLong = true;
            }
        }
    }

    // Hands on a last line without its newline.
    void finish()
    {
        if (!m_text.isEmpty() || m_tooLong)
            flush();
    }

private:
    void flush()
    {
        m_line(m_text, m_tooLong);
        m_text.clear();
        m_tooLong = false;
    }

    std::function<void(const QByteArray&, bool)> m_line;
    QByteArray m_text;
    bool m_tooLong = false;
};

// Reads 7-Zip's technical listing ("Key = value" lines, items separated by blank
// lines, the items proper after a line of ten dashes), one line at a time.
class ListingParser
{
public:
    void feed(const char* data, qsizetype length) { m_reader.feed(data, length); }

    Listing finish()
    {
        m_reader.finish();
        endItem();
        m_listing.ok = m_items > 0;
        return m_listing;
    }

private:
    void line(const QByteArray& text, bool tooLong)
    {
        if (!m_inItems) {
            m_inItems = text == "----------";
            return;
        }
        if (text.isEmpty()) {
            endItem();
            return;
        }
        if (tooLong) {
            m_itemDamaged = true;
            return;
        }
        if (text.startsWith("Path = "))
            m_path = text.mid(7);
        else if (text.startsWith("Folder = "))
            m_folder = text.mid(9) == "+";
        else if (text.startsWith("Size = "))
            m_size = text.mid(7).toULongLong();
        else if (text.startsWith("Mode = "))
            m_link = text.mid(7).startsWith('l');
    }

    void endItem()
    {
        if (!m_path.isEmpty() && !m_itemDamaged) {
            ++m_items;
            if (m_link) {
                if (m_listing.links.size() < kMaxLinks)
                    m_listing.links.insert(m_path);
            } else if (!m_folder) {
                m_listing.totalSize = m_listing.totalSize + m_size < m_listing.totalSize
                                          ? ~quint64(0)
                                          : m_listing.totalSize + m_size;
            }
        }
        m_path.clear();
        m_folder = false;
        m_link = false;
        m_size = 0;
        m_itemDamaged = false;
    }

    LineReader m_reader{[this](const QByteArray& text, bool tooLong) { line(text, tooLong); }};
    Listing m_listing;
    bool m_inItems = false;
    QByteArray m_path;
    bool m_folder = false;
    bool m_link = false;
    quint64 m_size = 0;
    bool m_itemDamaged = false;
    qsizetype m_items = 0;
};

} // namespace

Listing list(int imageFd)
{
    ListingParser parser;
    const int status = run({"l", "-slt", "-thfs.dmg", "-sccUTF-8", "-bd", "--", kImageName}, imageFd, {},
                           [&parser](const char* data, qsizetype length) { parser.feed(data, length); });
    Listing listing = parser.finish();
    listing.ok = listing.ok && status == 0;
    return listing;
}

bool extract(int imageFd, const QByteArray& folder, const QSet<QByteArray>& links)
{
    // Errors pass only when every line 7-Zip wrote of them is a refused link of the
    // image; anything else (a damaged chunk, a full disk, words never seen) fails.
    bool onlyRefusedLinks = true;
    qsizetype refused = 0;
    LineReader reader([&](const QByteArray& line, bool tooLong) {
        if (line.isEmpty() && !tooLong)
            return;
        const bool refusedLink =
            !tooLong && line.startsWith(kRefusedLinkPrefix) &&
            std::any_of(links.cbegin(), links.cend(), [&](const QByteArray& link) {
                return line.mid(qsizetype(sizeof kRefusedLinkPrefix) - 1).startsWith(link + " : ");
            });
        if (refusedLink)
            ++refused;
        else
            onlyRefusedLinks = false;
    });
    const int status = run(
        {"x", "-thfs.dmg", "-y", "-bd", "-sccUTF-8", "-o.", "--", kImageName}, imageFd, folder,
        [&reader](const char* data, qsizetype length) { reader.feed(data, length); }, Channel::Errors);
    reader.finish();
    if (status == 0 || status == kWarningsStatus)
        return true;
    return status == kErrorsStatus && refused > 0 && onlyRefusedLinks;
}

std::optional<QByteArray> linkContent(int imageFd, const QByteArray& path)
{
    QByteArray content;
    bool tooLong = false;
    const int status = run({"x", "-so", "-thfs.dmg", "-spd", "-sccUTF-8", "-bd", "--", kImageName, path},
                           imageFd, {}, [&](const char* data, qsizetype length) {
                               if (content.size() + length > kMaxLinkContent)
                                   tooLong = true;
                               else
                                   content.append(data, length);
                           });
    if (status != 0 || tooLong || content.isEmpty() || content.contains('\0'))
        return std::nullopt;
    return content;
}

} // namespace SevenZip
