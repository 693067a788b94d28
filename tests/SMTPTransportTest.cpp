#include "Faults.h"
#include "Foundation/Time.h"
#include "Orvex/Version.h"
#include "SMTPServer.h"
#include "SMTPTransport/MailService.h"
#include "SMTPTransport/Netrc.h"
#include "SMTPTransport/SMTPSendingService.h"
#include "Support.h"
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <span>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace Orvex::Testing {
namespace {

using std::filesystem::path;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

const std::string silence = SMTPServer::silence;
const std::string drop = SMTPServer::drop;
const std::vector<std::string> toThree = {"ann@example.com", "bob@example.com", "cat@example.com"};

/// A user with a video, an outbox and a mail server.
class Sender {
  public:
    Sender() { writeFile(video, "moving pictures"); }

    [[nodiscard]] VideoMessageRequest request(const std::vector<std::string>& destinations = toThree) const {
        return {.recordUUID = UUID::random(),
                .senderHandle = "me@example.com",
                .destinationHandles = destinations,
                .videoURL = FileURL::fromPath(video.native())};
    }

    std::string errorOfSending(const VideoMessageRequest& message, const std::string& url) {
        return errorOf<SendingServiceError>([&] {
            SMTPSendingService service(url, outbox, limits);
            wait(service.sendVideoMessage(message));
        });
    }
    std::string errorOfSending(const VideoMessageRequest& message) {
        return errorOfSending(message, server.url());
    }

    /// Returns the entry in `new/` or in `cur/`; fails unless one of them has it.
    path entryOf(const UUID& recordUUID) {
        const path unfinished = outbox / "new" / recordUUID.text();
        const path finished = outbox / "cur" / recordUUID.text();
        EXPECT_NE(exists(unfinished), exists(finished));
        return exists(finished) ? finished : unfinished;
    }

    /// The first letter of each destination's state.
    std::string statesOf(const UUID& recordUUID) {
        const std::vector<std::string> parts =
            split(readFile(entryOf(recordUUID) / "request.json"), "\"state\"");
        std::string states;
        for (const std::string& part : std::span(parts).subspan(1)) {
            states += part.at(part.find('"') + 1);
        }
        return states;
    }

    std::vector<std::string> recipients() {
        std::vector<std::string> named;
        for (const std::string& command : server.commands()) {
            if (command.starts_with("RCPT TO:<")) {
                named.push_back(command.substr(9, 3));
            }
        }
        return named;
    }

    TemporaryFolder folder;
    path video = folder / "my video.MOV";
    path outbox = folder / "outbox";
    SMTPServer server;
    static constexpr TimeLimits patience{.connecting = std::chrono::seconds(60),
                                         .step = std::chrono::seconds(60)};
    TimeLimits limits = patience;
};

class SMTPTransportTest : public testing::Test, protected Sender {};

struct Failure {
    SMTPServer::Script script;
    /// The first letter of accepted, refused, deferred or unknown for each destination.
    std::string states;
    /// The reason that the error gives for the first destination that was not accepted.
    std::string answer;
    /// The destinations that a later run tries again.
    std::vector<std::string> again{};
    bool isLarge = false;
};

void expectStates(const Failure& each) {
    Sender sender;
    std::string trace = each.states;
    for (const auto& [command, answer] : each.script) {
        trace += " " + command + ": " + answer;
    }
    SCOPED_TRACE(trace);
    if (each.isLarge) {
        constexpr std::uintmax_t moreThanFitsUnderway = std::uintmax_t{12} << 20U;
        resize_file(sender.video, moreThanFitsUnderway);
    }
    const VideoMessageRequest message = sender.request();
    sender.server.follow(each.script);
    // Short if only a timeout ends the silence. Nothing waits for the answer to QUIT.
    for (const auto& [command, answer] : each.script) {
        if (command != "QUIT" && (answer == silence || answer == "what?")) {
            (command.empty() ? sender.limits.connecting : sender.limits.step) = std::chrono::seconds(2);
        }
    }
    const auto start = currentTime();
    const std::string error = sender.errorOfSending(message);
    EXPECT_LT(currentTime() - start, Seconds(40));
    EXPECT_EQ(sender.statesOf(message.recordUUID), each.states);
    EXPECT_EQ(error.empty(), each.states == "aaa") << error;
    if (!error.empty()) {
        const char* const words[] = {" accepted (250 taken)", " deferred (", " refused (", " unknown ("};
        for (std::size_t i = 0; i < toThree.size(); ++i) {
            const std::string word = words[std::string_view("adru").find(each.states[i])];
            EXPECT_THAT(error, testing::HasSubstr("\"" + toThree[i] + "\"" + word));
        }
        EXPECT_THAT(error, testing::HasSubstr("(" + each.answer));
    }
    const bool isDeferred = each.states.find('d') != std::string::npos;
    EXPECT_EQ(sender.entryOf(message.recordUUID).parent_path().filename(), isDeferred ? "new" : "cur");
    EXPECT_EQ(sender.server.messages().size(), each.states.find('a') != std::string::npos ? 1U : 0U);

    // The next message retries the deferred destinations and no others.
    sender.server.follow({});
    sender.limits = Sender::patience;
    writeFile(sender.video, "more pictures");
    EXPECT_EQ(sender.errorOfSending(sender.request({"dan@example.com"})), "");
    std::vector<std::string> expected = each.again;
    expected.emplace_back("dan");
    EXPECT_EQ(sender.recipients(), expected);
    std::string states = each.states;
    std::replace(states.begin(), states.end(), 'd', 'a');
    EXPECT_EQ(sender.statesOf(message.recordUUID), states);
    EXPECT_EQ(sender.entryOf(message.recordUUID).parent_path().filename(), "cur");
}

TEST_F(SMTPTransportTest, KnowsTheStateOfTheMessageAfterEachFaultOfTheServer) {
    const std::vector<std::string> all = {"ann", "bob", "cat"};
    const Failure failures[] = {
        {{}, "aaa", ""},
        {{{"QUIT", silence}}, "aaa", ""},
        {{{"RCPT ", "251 will forward"}, {".", "250-taken\r\n250 as 7"}}, "aaa", ""},
        {{{"EHLO ", "500 what?"}, {"HELO ", "250 hello"}}, "aaa", ""},
        {{{"", "554 go away"}}, "ddd", "554 go away", all},
        {{{"", drop}}, "ddd", "", all},
        {{{"", silence}}, "ddd", "", all},
        {{{"EHLO ", drop}}, "ddd", "", all},
        {{{"EHLO ", "250-here\r\n250-SIZE 500\r\n250 HELP"}}, "rrr", "the message has "},
        {{{"EHLO ", "250-here\r\n250 SIZE 5000"}}, "aaa", ""},
        {{{"MAIL ", "552 too large"}}, "rrr", "552 too large"},
        {{{"MAIL ", "550-not\r\n550 you"}}, "rrr", "550-not you"},
        {{{"MAIL ", "450 \x1b[2Jlater\xff"}}, "ddd", R"(450 \u{1B}[2Jlater\xFF)", all},
        {{{"MAIL ", drop}}, "ddd", "", all},
        {{{"MAIL ", silence}}, "ddd", "", all},
        {{{"RCPT TO:<bob", "550 no bob"}}, "ara", "550 no bob"},
        {{{"RCPT TO:<cat", "550 no cat"}}, "aar", "550 no cat"},
        {{{"RCPT TO:<ann", "451 not now"}, {"RCPT TO:<bob", "550 no bob"}}, "dra", "451 not now", {"ann"}},
        {{{"RCPT ", "550 nobody"}}, "rrr", "550 nobody"},
        {{{"RCPT ", "421 full"}}, "ddd", "421 full", all},
        {{{"RCPT TO:<bob", drop}}, "ddd", "", all},
        {{{"RCPT TO:<ann", "550 no ann"}, {"RCPT TO:<bob", silence}}, "rdd", "550 no ann", {"bob", "cat"}},
        {{{"DATA", "451 not now"}}, "ddd", "451 not now", all},
        {{{"DATA", "554 never"}}, "rrr", "554 never"},
        {{{"DATA", drop}}, "ddd", "", all},
        {{{"DATA", silence}}, "ddd", "", all},
        {{{"body", drop}}, "ddd", "", all, true},
        {{{"body", silence}}, "ddd", "", all, true},
        {{{".", "554 spam"}, {"RCPT TO:<ann", "451 not now"}}, "drr", "451 not now", {"ann"}},
        {{{".", "452 no room"}}, "ddd", "452 no room", all},
        {{{".", drop}}, "uuu", ""},
        {{{".", silence}, {"RCPT TO:<bob", "450 later"}}, "udu", "", {"bob"}},
        {{{".", "what?"}}, "uuu", ""},
    };
    // All at once, since some wait for two seconds.
    const std::vector<int> statuses = runInProcesses(std::size(failures), [&](int number) {
        expectStates(failures[number]);
        _exit(HasFailure() ? 1 : 0);
    });
    EXPECT_THAT(statuses, testing::Each(0));
}

TEST_F(SMTPTransportTest, RetriesOnlyTheDeferredDestinationsOfAMessage) {
    const VideoMessageRequest message = request();
    server.follow({{"RCPT TO:<bob", "450 later"}});
    EXPECT_THAT(errorOfSending(message), testing::HasSubstr("\"bob@example.com\" deferred (450 later)"));
    server.follow({{"RCPT TO:<bob", "550 no bob"}});
    EXPECT_THAT(errorOfSending(message), testing::HasSubstr("\"bob@example.com\" refused (550 no bob)"));
    EXPECT_THAT(recipients(), ElementsAre("bob"));
    server.follow({});
    EXPECT_THAT(errorOfSending(message), testing::HasSubstr("\"bob@example.com\" refused (550 no bob)"));
    EXPECT_THAT(server.commands(), IsEmpty());
    VideoMessageRequest another = message;
    another.destinationHandles.pop_back();
    EXPECT_EQ(errorOfSending(another), "cannot send the video message: the outbox has another one with the "
                                       "record UUID " +
                                           message.recordUUID.text());
}

TEST_F(SMTPTransportTest, TheSameCommandRetriesADeferredMessage) {
    server.follow({{"", "421 come again"}});
    errorOfSending(request({"ann@example.com"}));
    errorOfSending(request({"bob@example.com"}));
    const auto waiting = [&] {
        return std::distance(std::filesystem::directory_iterator(outbox / "new"), {});
    };
    EXPECT_THAT(errorOfSending(request({"bob@example.com"})), testing::HasSubstr("(421 come again)"));
    EXPECT_EQ(waiting(), 2);
    // Another video or sender makes another message.
    writeFile(video, "moving PICTURES");
    errorOfSending(request({"bob@example.com"}));
    VideoMessageRequest another = request({"bob@example.com"});
    another.senderHandle = "you@example.com";
    errorOfSending(another);
    EXPECT_EQ(waiting(), 4);

    server.follow({});
    EXPECT_EQ(errorOfSending(another), "");
    EXPECT_THAT(recipients(), ElementsAre("ann", "bob", "bob", "bob"));
    EXPECT_EQ(waiting(), 0);
    // A finished message is not continued: the same command sends a new one.
    EXPECT_EQ(errorOfSending(request({"bob@example.com"})), "");
    EXPECT_EQ(server.messages().size(), 5U);
}

TEST_F(SMTPTransportTest, ReportsTheFateOfAnEarlierMessageOnce) {
    const VideoMessageRequest earlier = request({"ann@example.com", "bob@example.com"});
    server.follow({{"RCPT ", "450 later"}});
    errorOfSending(earlier);
    // Messages of another service are left alone.
    EXPECT_THAT(errorOfSending(request(), "smtp://localhost:1"), testing::HasSubstr("deferred"));
    server.follow({{"RCPT TO:<ann", "450 later"}, {"RCPT TO:<bob", "550 no bob"}});
    EXPECT_EQ(errorOfSending(request({"dan@example.com"})),
              "cannot send the video message yet: an earlier one failed, so send this one again: the video "
              "message " +
                  earlier.recordUUID.text() +
                  " was not accepted for every destination: \"ann@example.com\" deferred (450 later), "
                  "\"bob@example.com\" refused (550 no bob); deferred destinations are retried when you give "
                  "the same command again, or send another message through this service");
    EXPECT_THAT(server.messages(), IsEmpty());
    EXPECT_EQ(errorOfSending(request({"dan@example.com"})), "");
    server.follow({});
    EXPECT_EQ(errorOfSending(request({"dan@example.com"})), "");
    EXPECT_THAT(recipients(), ElementsAre("ann", "dan"));
}

TEST_F(SMTPTransportTest, OneOfManyProcessesRetriesADeferredMessage) {
    const VideoMessageRequest earlier = request();
    server.follow({{"MAIL ", "450 later"}});
    errorOfSending(earlier);
    server.follow({});
    // Every second process sends the same message.
    constexpr int senders = 12;
    const std::vector<int> statuses = runInProcesses(senders, [&](int sender) {
        const std::string error = errorOfSending(sender % 2 == 0 ? earlier : request({"dan@example.com"}));
        EXPECT_EQ(error, "");
        _exit(error.empty() ? 0 : 1);
    });
    EXPECT_THAT(statuses, testing::Each(0));
    EXPECT_EQ(statesOf(earlier.recordUUID), "aaa");
    EXPECT_EQ(server.messages().size(), senders / 2 + 1U);
}

TEST_F(SMTPTransportTest, RefusesABadAddressBeforeItWritesAnything) {
    const std::string label(64, 'x');
    std::vector<std::string> handles = split(
        "ann|ann@|@example.com|ann@example.com>|<ann@example.com|ann @example.com|ann@b@c|ann..b@example.com|"
        "ann@example.com\r\nRCPT TO:<eve@example.com>|ann@example.com,eve@example.com|\"ann\"@example.com|"
        ".ann@example.com|ann@example..com|ann@-example.com|ann@example-.com|ann@example.com.|"
        "ann@[127.0.0.1]|\u00e4nn@example.com|ann@\u00e4.example|+|++15550100|+1555 0100|1234567890123456",
        "|");
    handles.insert(handles.end(), {"", "ann@" + label + ".example", label + "x@example.com"});
    const std::string url = server.url() + "?phone-domain=sms.example.com";
    for (const std::string& handle : handles) {
        EXPECT_THAT(errorOfSending(request({"ann@example.com", handle}), url),
                    StartsWith("cannot send the video message: the destination handle "))
            << handle;
        VideoMessageRequest message = request();
        message.senderHandle = handle;
        EXPECT_THAT(errorOfSending(message, url),
                    StartsWith("cannot send the video message: the sender's handle "))
            << handle;
    }
    EXPECT_EQ(
        errorOfSending(request({"+15550100"})),
        "cannot send the video message: the destination handle \"+15550100\" is a telephone number, and "
        "the URL of the sending service names no gateway for these; add ?phone-domain=DOMAIN");
    for (const std::string bad :
         {"smtp://", "smtp:///x", "http://host", "smtp://host/path", "smtp://host?x=y", "smtp://host#x",
          "smtp://ann:secret@host", "smtp://ann;AUTH=PLAIN@host", "smtp://host:99999", "smtp://a%0Ab@host",
          "smtp://host?phone-domain=", "smtp://host?phone-domain=a%0D%0Ab", "smtp://host:0",
          "smtp://h\u00f6st", "smtp://a\xff@host", "smtp://host?phone-domain=a&b=c"}) {
        const std::string error = errorOfSending(request(), bad);
        EXPECT_THAT(error, StartsWith("cannot send the video message: the URL of the sending service "))
            << bad;
        EXPECT_THAT(error, testing::Not(testing::HasSubstr("secret")));
    }
    EXPECT_FALSE(exists(outbox));
    EXPECT_THAT(server.commands(), IsEmpty());

    // A recipient who is named twice gets one copy.
    VideoMessageRequest message =
        request({"+15550100", "o'b!#$%&*+/=?^_`{|}~-x@a-1.b", "+15550100@sms.example.com"});
    message.senderHandle = "15550101";
    EXPECT_EQ(errorOfSending(message, url), "");
    EXPECT_THAT(server.commands(),
                ElementsAre("", StartsWith("EHLO "), StartsWith("MAIL FROM:<15550101@sms.example.com> SIZE="),
                            "RCPT TO:<+15550100@sms.example.com>", "RCPT TO:<o'b!#$%&*+/=?^_`{|}~-x@a-1.b>",
                            "DATA", "QUIT"));
    EXPECT_EQ(statesOf(message.recordUUID), "aaa");
    EXPECT_THAT(server.messages().at(0),
                testing::AllOf(testing::HasSubstr("\nFrom: 15550101@sms.example.com\n"),
                               testing::HasSubstr("\nTo: +15550100@sms.example.com,\n "
                                                  "o'b!#$%&*+/=?^_`{|}~-x@a-1.b,\n")));
}

TEST_F(SMTPTransportTest, TakesTheUsersOwnPassword) {
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"machine host login ann password secret", "ann", "secret"},
        {"machine HOST\n\tpassword secret\n\tlogin ann\nmachine other login ann password x", "ann", "secret"},
        {"machine host login bob password x\nmachine host login ann password \"a \\\"b\"", "ann", "a \"b"},
        {"# login\nmachine host account a login ann password #secret", "ann", "#secret"},
        {"macdef m\nmachine host login ann password x\n\ndefault login ann@b password secret", "ann@b",
         "secret"},
        {"macdef m\r\nquit\r\n\r\nmachine host\r\nlogin ann\r\npassword secret\r\n", "ann", "secret"},
        {"machine host login bob password x", "ann", ""},
        {"machine other login ann machine host password x", "ann", ""},
        {"machine host login ann", "ann", ""},
        {"machine host login ann machine other password x", "ann", ""},
        {"machine other login ann password x", "ann", ""},
        {"machine host login ann password", "ann", ""},
        {"", "ann", ""},
    };
    for (const auto& [netrc, user, password] : cases) {
        EXPECT_EQ(passwordInNetrc(netrc, "host", user).value_or(""), password) << netrc;
    }
    setenv("HOME", folder.operator/("").c_str(), 1);
    const std::string beginning =
        "cannot send the video message: the URL of the sending service names a user, "
        "and there is no password ";
    EXPECT_EQ(errorOfSending(request(), "smtp://ann@host"),
              beginning + "in ~/.netrc: it cannot be read: No such file or directory");
    const path netrc = folder / ".netrc";
    writeFile(netrc, "machine host login bob password secret");
    permissions(netrc, std::filesystem::perms(0600));
    EXPECT_EQ(errorOfSending(request(), "smtp://ann@host"),
              beginning + "for this one in ~/.netrc; add it: machine HOST login USER password PASSWORD");
    EXPECT_FALSE(exists(outbox));
    for (const auto mode : {0640, 0604}) {
        permissions(netrc, std::filesystem::perms(mode));
        EXPECT_EQ(errorOfSending(request(), "smtp://bob@host"),
                  "cannot send the video message: the URL of the sending service names a user, and others "
                  "may read the passwords in ~/.netrc; close it: chmod go= ~/.netrc");
    }
    // A file of root's, read by another user.
    if (geteuid() == 0) {
        permissions(netrc, std::filesystem::perms(0644));
        permissions(folder / "", std::filesystem::perms::all);
        const auto readAsAnother = [](int) {
            if (setuid(65534) != 0) {
                throw std::runtime_error("still root");
            }
            _exit(MailService::fromURL("smtp://bob@host").password == "secret" ? 0 : 1);
        };
        EXPECT_THAT(runInProcesses(1, readAsAnother), ElementsAre(0));
    }
    permissions(netrc, std::filesystem::perms(0600));

    writeFile(netrc, "machine 127.0.0.1 login ann password secret");
    const std::string url = server.url("ann@127.0.0.1");
    for (const std::string answer : {"250 sender", "530 log in"}) {
        server.follow({{"MAIL ", answer}});
        EXPECT_THAT(errorOfSending(request(), url),
                    testing::HasSubstr(" deferred (the server offers no log-in)"));
        EXPECT_THAT(recipients(), IsEmpty());
    }
    server.follow(
        {{"EHLO ", "250 AUTH PLAIN"}, {"AUTH PLAIN", "334 "}, {"AGFubgBzZWNyZXQ=", "235 hello ann"}});
    EXPECT_EQ(errorOfSending(request(), url), "");
    EXPECT_EQ(server.messages().size(), 1U);
}

TEST_F(SMTPTransportTest, AFilesNameStaysInItsHeader) {
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"my video.MOV", "video/quicktime", "filename*=UTF-8''my%20video.MOV"},
        {"v", "application/octet-stream", "filename=\"v\""},
        {"=?utf-8?q?x?=", "application/octet-stream", "filename*=UTF-8''%3D%3Futf-8%3Fq%3Fx%3F%3D"},
        {"a\"b\\.mp4", "video/mp4", "filename*=UTF-8''a%22b%5C.mp4"},
        {"a\r\nBcc: eve@example.com\r\n.webm", "video/webm",
         "filename*0*=UTF-8''a%EF%BF%BD%EF%BF%BDBcc%3A%20eve%40example.com;\n"
         " filename*1*=%EF%BF%BD%EF%BF%BD.webm"},
        {"a\u202e4pm.\u200fmov\u2069", "application/octet-stream",
         "filename*=UTF-8''a%EF%BF%BD4pm.%EF%BF%BDmov%EF%BF%BD"},
        {"\u00fc\xff.mkv", "video/matroska", "filename*=UTF-8''%C3%BC%EF%BF%BD.mkv"},
    };
    for (const auto& [name, type, parameter] : cases) {
        rename(video, folder / name);
        video = folder / name;
        server.follow({});
        EXPECT_EQ(errorOfSending(request()), "");
        const std::string message = server.messages().at(0);
        // The server counts the ends of lines as two bytes.
        const auto size = std::ssize(message) + std::count(message.begin(), message.end(), '\n');
        EXPECT_THAT(server.commands().at(2), testing::EndsWith(" SIZE=" + std::to_string(size)));
        EXPECT_THAT(message, testing::HasSubstr("\nContent-Type: " + type +
                                                "\nContent-Transfer-Encoding: base64\nContent-Disposition: "
                                                "attachment;\n " +
                                                parameter + "\n\nbW92aW5nIHBpY3R1cmVz\n"));
    }
}

TEST_F(SMTPTransportTest, NeverSendsTwiceAfterAnyFaultOrLossOfPower) {
    using enum Effect;
    const Fault faults[] = {
        {.effect = error, .error = EIO, .loss = everything},
        {.effect = error, .error = ENOSPC, .times = Fault::fromThenOn, .loss = halfOfContents},
        {.effect = processEndsHalfway},
        {.effect = powerFails, .loss = everything},
        {.effect = powerFails, .loss = contents},
    };
    std::map<std::string, int> seen;
    for (const Fault& each : faults) {
        const int calls = atEachCall(each, [&](const Fault& fault) {
            remove_all(outbox);
            server.follow({});
            const VideoMessageRequest message = request();
            const int status = runInProcesses(1, [&](int) {
                watchDisk(folder / "");
                std::string failure;
                {
                    const Faults failing(fault);
                    failure = errorOfSending(message);
                }
                if (fault.effect == error) {
                    losePower(fault.loss);
                }
                _exit(failure.empty() ? 2 : 0);
            })[0];
            const std::size_t before = server.messages().size();
            ASSERT_LE(before, 1U);
            const bool isKept = exists(outbox / "new" / message.recordUUID.text()) ||
                                exists(outbox / "cur" / message.recordUUID.text());
            const std::string states = isKept ? statesOf(message.recordUUID) : "none";
            ++seen[states];
            // Success means sent, and a deferred or lost message has not been sent.
            if ((status & 2) != 0 || states == "aaa") {
                EXPECT_EQ(before, 1U);
            }
            EXPECT_TRUE(states == "aaa" || states == "uuu" || before == 0) << states;
            // A process that survives an error removes the mark that would keep the message from being sent.
            EXPECT_TRUE(states != "uuu" || before == 1 || fault.times != 1 || fault.effect != error);

            // An earlier message in unknown state is reported once.
            const std::string news = errorOfSending(request({"dan@example.com"}));
            EXPECT_EQ(news.empty(), states != "uuu" || !exists(outbox / "new")) << news;
            EXPECT_EQ(errorOfSending(request({"dan@example.com"})), "");
            const std::vector<std::string> messages = server.messages();
            EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                    [&](const std::string& text) {
                                        return text.find("<" + message.recordUUID.text() + "@example.com>") !=
                                               std::string::npos;
                                    }),
                      states == "ddd" ? 1 : static_cast<std::ptrdiff_t>(before));
            if (isKept) {
                EXPECT_EQ(entryOf(message.recordUUID).parent_path().filename(), "cur");
            }
        });
        EXPECT_GT(calls, 50);
    }
    for (const std::string states : {"none", "ddd", "uuu", "aaa"}) {
        EXPECT_GT(seen[states], 0) << states;
    }
}

/// Runs the built program and its module against a mail server from a package.
class MailServerTest : public SMTPTransportTest {
  protected:
    MailServerTest() {
        create_directory(received);
        writeFile(folder / ".netrc", "machine localhost login ann password secret\n"
                                     "machine localhost login bob password secret\n");
        permissions(folder / ".netrc", std::filesystem::perms(0600));
        setenv("HOME", folder.operator/("").c_str(), 1);
        makeCertificate(folder, "DNS:localhost,IP:0.0.0.0");
    }
    ~MailServerTest() override { unsetenv("SSL_CERT_FILE"); }

    ProgramRun send(const std::string& url, const std::string& program = ORVEX_PROGRAM) {
        return runProgram({program, "--store", folder / "messages.db", "--sending-service", url,
                           "send-video-message", "--video-url", video, "--sender-handle", "me@example.com",
                           "--destination-handles", "ann@example.com", "bob@example.com"});
    }

    path received = folder / "received";
};

TEST_F(MailServerTest, GetsEveryByteAndNothingWithoutProtection) {
    TerminalSession mailServer({"/usr/bin/python3", "-W", "ignore",
                                path(ORVEX_TEST_SOURCES) / "mail-server.py", received, folder / "both.pem"});
    const std::vector<std::string> ports = split(mailServer.shownUpTo("\r\n").value_or("none none none"));
    ASSERT_EQ(ports.size(), 3U);
    const auto url = [&](const std::string& beginning, std::size_t port) {
        return beginning + ":" + ports[port];
    };
    std::string bytes;
    for (const std::size_t size : {1U, 56U, 57U, 58U, 1200001U}) {
        while (bytes.size() < size) {
            bytes += static_cast<char>(bytes.size() * 31 % 251);
        }
        video = folder / ("Grüße " + std::to_string(size) + ".mov");
        writeFile(video, bytes);
        EXPECT_EQ(send(url("smtp://localhost", 0)), (ProgramRun{"", "", 0}));
        EXPECT_EQ(readFile(received / video.filename()), bytes) << size;
    }
    std::filesystem::remove(received / "envelopes");

    const struct {
        std::string url;
        bool knowsCertificate = false;
        std::string fault{};
        std::string user = "None";
    } cases[] = {
        {url("smtp://ann@localhost", 0), false, "", "True"},
        {url("smtp://bob@localhost", 0), false, "535 5.7.8 Authentication credentials invalid"},
        // Not the loopback address, so encryption is required.
        {url("smtp://0.0.0.0", 0), false, "STARTTLS not supported."},
        {url("smtp://localhost", 1), false, "SSL certificate problem: self-signed certificate"},
        {url("smtps://localhost", 2), false, "SSL certificate problem: self-signed certificate"},
        {url("smtp://0.0.0.0", 1), true},
        {url("smtp://ann@localhost", 1), true, "", "True"},
        {url("smtps://ann@localhost", 2), true, "", "True"},
        {url("smtps://127.0.0.1", 2), true,
         "SSL: no alternative certificate subject name matches target host name '127.0.0.1'"},
    };
    std::vector<std::string> envelopes;
    for (const auto& each : cases) {
        setenv("SSL_CERT_FILE", each.knowsCertificate ? (folder / "certificate.pem").c_str() : "", 1);
        const ProgramRun run = send(each.url);
        EXPECT_EQ(run.status, each.fault.empty() ? 0 : 1) << each.url;
        EXPECT_THAT(run.errors,
                    testing::HasSubstr(each.fault.empty() ? "" : " deferred (" + each.fault + ")"));
        if (each.fault.empty()) {
            envelopes.push_back(each.user + " me@example.com ann@example.com bob@example.com");
        }
    }
    std::vector<std::string> kept = split(readFile(received / "envelopes"), "\n");
    for (std::string& envelope : kept) {
        envelope = envelope.substr(0, envelope.find(" <"));
    }
    EXPECT_EQ(kept, envelopes);
}

TEST_F(MailServerTest, IsReachedByAModuleThatIsLoadedWhenItIsAskedFor) {
    const path alone = folder / "orvex";
    copy_file(ORVEX_PROGRAM, alone);
    EXPECT_THAT(send("smtp://localhost", alone).errors,
                testing::MatchesRegex("orvex: the package orvex-smtp is missing \\(there is no "
                                      "\".*/orvex/smtp-.*\\.so\"\\); install it\n"));
    EXPECT_EQ(runProgram({alone, "--store", folder / "messages.db", "send-video-message", "--video-url",
                          video, "--sender-handle", "me", "--destination-handles", "you"}),
              (ProgramRun{"", "", 0}));
    EXPECT_EQ(send("http://localhost").status, 64);

    // A module is loaded only if no other user can have written it.
    const path built = path(ORVEX_PROGRAM).replace_filename("smtp-" ORVEX_VERSION ".so");
    const path module = folder / built.filename().native();
    const auto copied = [&] { copy_file(built, module); };
    const bool isRoot = geteuid() == 0;
    const auto give = [&](const path& file) {
        if (isRoot) {
            EXPECT_EQ(chown(file.c_str(), 65534, 65534), 0);
        }
    };
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { create_symlink(built, module); }, "it is a symbolic link"},
        {[&] { EXPECT_EQ(mkfifo(module.c_str(), 0600), 0); }, "it is not a regular file"},
        {[&] { copied(), permissions(module, std::filesystem::perms(0646)); }, "everybody may write it"},
        {[&] { copied(), give(module); },
         isRoot ? "it belongs to user 65534, neither to root nor to the program's owner, user 0" : ""},
        {[&] { copied(), give(module), give(alone); }, ""},
        {[&] { copied(); }, ""},
    };
    for (const auto& [place, fault] : cases) {
        place();
        EXPECT_THAT(send("smtp://localhost:1", alone).errors,
                    testing::HasSubstr(fault.empty() ? "\"ann@example.com\" deferred ("
                                                     : "orvex: the module \"" + module.native() +
                                                           "\" is not loaded: " + fault +
                                                           "; reinstall the package orvex-smtp\n"));
        std::filesystem::remove(module);
    }
}

} // namespace
} // namespace Orvex::Testing
