/*
 * Digests files or a piece of text with MD5 and prints a JSON line for each.
 */
#include "tools/probe/Probe.h"

#include "core/support/VTRLMD5HashGenerator.h"

namespace {

// md5 FILE...: one line per file; a file that cannot be digested gives "md5": "" and
// its reason.
int runMd5(const QStringList& args)
{
    if (args.isEmpty())
        return probe::usage("md5");
    // A failure overwrites the status and the loop goes on, so one bad file among good ones still
    // leaves a failing exit status.
    int status = probe::kDone;
    for (const QString& path : args) {
        // Declared inside the loop, so one file's error code can't be reported for the next.
        int error = 0;
        const QString md5 = VTRLMD5HashGenerator::MD5HashOfFileAtURL(probe::fileURL(path), &error);
        probe::printJson({{QStringLiteral("path"), path}, {QStringLiteral("md5"), md5}});
        if (md5.isEmpty())
            status = probe::failed(probe::errorText(error), path);
    }
    return status;
}

// Takes the text as exactly one argument, so text with spaces must be quoted in the shell.
int runMd5String(const QStringList& args)
{
    if (args.size() != 1)
        return probe::usage("md5-string");
    probe::printJson({{QStringLiteral("string"), args.first()},
                      {QStringLiteral("md5"), VTRLMD5HashGenerator::MD5HashOfString(args.first())}});
    return 0;
}

probe::Registration md5{"md5", "md5 FILE...", &runMd5};
probe::Registration md5String{"md5-string", "md5-string TEXT", &runMd5String};

} // namespace
