#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A scratch tree: copies of some of the project's scripts at their own paths, stand-ins for the
// tools they call in bin/ (first on the path), and whatever files a test writes.
class ScriptTree {
public:
    ScriptTree()
        : root(fs::temp_directory_path()
               / ("bonbrix-scripts-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)))
    {
        fs::remove_all(root);
        fs::create_directories(root / "bin");
    }
    ~ScriptTree() { fs::remove_all(root); }
    ScriptTree(const ScriptTree&) = delete;
    ScriptTree& operator=(const ScriptTree&) = delete;

    // The project's script at `path`, with its mode.
    void copyScript(const std::string& path)
    {
        fs::create_directories((root / path).parent_path());
        fs::copy_file(fs::path(BONBRIX_SOURCE_DIR) / path, root / path, fs::copy_options::overwrite_existing);
    }
    void write(const std::string& path, const std::string& text, bool executable = false)
    {
        fs::create_directories((root / path).parent_path());
        std::ofstream(root / path, std::ios::trunc) << text;
        fs::permissions(root / path, executable ? fs::perms(0755) : fs::perms(0644));
    }
    // A stand-in tool: a shell script run instead of the real one.
    void tool(const std::string& name, const std::string& body) { write("bin/" + name, "#!/bin/sh\n" + body, true); }
    void setExecutable(const std::string& path, bool executable)
    {
        fs::permissions(root / path, executable ? fs::perms(0755) : fs::perms(0644));
    }

    struct Run {
        int status = -1;
        std::string output;
    };
    // Runs `command` in the tree with the stand-ins first on the path, standard error included.
    Run run(const std::string& command) const
    {
        const std::string line = "cd '" + root.string() + "' && PATH='" + (root / "bin").string()
            + "':\"$PATH\" timeout 60 " + command + " </dev/null 2>&1";
        Run result;
        FILE* pipe = popen(line.c_str(), "r");
        if (!pipe)
            return result;
        char buffer[512];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            result.output.append(buffer, n);
        const int status = pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    fs::path root;
    static inline int counter = 0;
};

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(ScriptTests, TheLintFailsWhenClangTidyFindsSomethingOrCannotCheck)
{
    struct Row {
        const char* name;
        std::string tidy; // what the stand-in clang-tidy does
        int status;
        const char* says;
    };
    const Row rows[] = {
        { "clean", "exit 0\n", 0, "clang-tidy: no findings in 1 sources" },
        { "a finding", "echo \"$PWD/Classes/a.cpp:1:1: warning: looks wrong [bugprone-x]\"\nexit 0\n", 1,
          "clang-tidy: 1 findings" },
        { "a file it cannot compile", "echo 'error: unknown type name' >&2\nexit 1\n", 1,
          "clang-tidy failed (exit status 123)" },
        { "killed", "kill -9 $$\n", 1, "clang-tidy failed (exit status 125)" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptTree tree;
        tree.copyScript("scripts/lint");
        tree.write("Classes/a.cpp", "int a = 1;\n");
        tree.write("build/dev/compile_commands.json",
                   "[{\"directory\": \"" + tree.root.string()
                       + "/build/dev\", \"command\": \"c++ -c a.cpp\", \"file\": \"" + tree.root.string()
                       + "/Classes/a.cpp\"}]\n");
        tree.tool("clang-tidy", row.tidy);
        ScriptTree::Run run = tree.run("scripts/lint --tidy-only Classes/a.cpp");
        EXPECT_EQ(run.status, row.status) << run.output;
        EXPECT_TRUE(has(run.output, row.says)) << run.output;
    }
}

// A libFuzzer stand-in: prints the figures the script reads and exits with `status`.
std::string fuzzer(const std::string& executions, int status = 0)
{
    std::string figures = executions.empty() ? "" : "echo 'stat::number_of_executed_units: " + executions + "'\n";
    return "#!/bin/sh\necho '#2 INITED cov: 12 ft: 34 corp: 1/1b'\n" + figures + "exit " + std::to_string(status)
        + "\n";
}

TEST(ScriptTests, TheFuzzRunFailsOnABrokenSeedGeneratorOrTooFewExecutions)
{
    struct Row {
        const char* name;
        std::string fuzzer;
        std::string makeSeeds; // empty: the target has no seed generator
        bool seedsExecutable;
        int status;
        const char* says;
    };
    const std::string writesSeeds = "#!/bin/sh\nmkdir -p \"$1\" && echo seed > \"$1/one\"\n";
    const Row rows[] = {
        { "a good run", fuzzer("2000"), "", true, 0, "x: ok 2s, 2000 executions, cov 12, ft 34" },
        { "a good run with generated seeds", fuzzer("2000"), writesSeeds, true, 0, "x: ok 2s" },
        { "a failing seed generator", fuzzer("2000"), "#!/bin/sh\nexit 3\n", true, 1, "seed generator" },
        { "a seed generator that writes nothing", fuzzer("2000"), "#!/bin/sh\nmkdir -p \"$1\"\n", true, 1,
          "wrote no seeds" },
        { "a seed generator without its run bit", fuzzer("2000"), writesSeeds, false, 1, "is not executable" },
        { "too few executions", fuzzer("39"), "", true, 1, "39 executions in 2s, fewer than 40" },
        { "no figures at all", fuzzer(""), "", true, 1, "no executions in 2s" },
        { "a crash", fuzzer("100", 1), "", true, 1, "x: CRASH" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptTree tree;
        tree.copyScript("scripts/fuzz");
        tree.write("fuzz/x/CMakeLists.txt", "bonbrix_fuzz_target(x_fuzz SOURCES XFuzz.cpp)\n");
        tree.write("build/fuzz/fuzz/x/x_fuzz", row.fuzzer, true);
        if (!row.makeSeeds.empty())
            tree.write("fuzz/x/make-seeds", row.makeSeeds, row.seedsExecutable);
        tree.tool("cmake", "exit 0\n");
        ScriptTree::Run run = tree.run("env FUZZ_MIN_EXECUTIONS_PER_SECOND=20 scripts/fuzz 2");
        EXPECT_EQ(run.status, row.status) << run.output;
        EXPECT_TRUE(has(run.output, row.says)) << run.output;
    }
}

TEST(ScriptTests, TheCiRunFailsWhenAStageCannotRunInsteadOfSkippingIt)
{
    struct Row {
        const char* name;
        bool fuzzExecutable;
        int lintStatus;
        int status;
        const char* says;
    };
    const Row rows[] = {
        { "every stage runs", true, 0, 0, "fuzz stand-in ran" },
        { "the fuzz script lost its run bit", false, 0, 1, "scripts/fuzz is not executable" },
        { "a stage fails", true, 1, 1, "lint stand-in ran" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptTree tree;
        tree.copyScript(".ci/run");
        for (const char* stage : { "test", "lint", "build-content", "fuzz" }) {
            const int status = std::string(stage) == "lint" ? row.lintStatus : 0;
            tree.write(std::string("scripts/") + stage,
                       std::string("#!/bin/sh\necho '") + stage + " stand-in ran'\nexit " + std::to_string(status)
                           + "\n",
                       true);
        }
        tree.setExecutable("scripts/fuzz", row.fuzzExecutable);
        ScriptTree::Run run = tree.run(".ci/run");
        EXPECT_EQ(run.status, row.status) << run.output;
        EXPECT_TRUE(has(run.output, row.says)) << run.output;
        if (row.status != 0) {
            EXPECT_FALSE(has(run.output, "=== CI took")) << run.output;
        }
    }
}

} // namespace
