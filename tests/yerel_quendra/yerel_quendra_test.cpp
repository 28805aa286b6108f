// Quendra rooms of the local platform server, driven in process through its
// request dispatcher: every request goes through the same routes, token
// checks and replies as over HTTP, with users and the clock set directly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/json/json.h"
#include "game/rules/kural.h"
#include "game/rules/kural_bot.h"
#include "tests/common/seat_view.h"
#include "tools/kestrune-yerel/yerel.h"
#include "tools/kestrune-yerel/yerel_engines.h"

namespace {

// Each test starts the server's clock here; deadlines are checked as Yerel_Iso of this value plus
// the mode's seconds.
constexpr double kStartClock = 1900000000.0;

// Owns the parsed reply document and frees it in the destructor, so copies are deleted to keep two
// replies from freeing one document.
struct Reply {
    int status = 0;
    std::string text;
    JsonDocument* document = nullptr;
    Reply() = default;
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    // The source's pointer is nulled so that only the new Reply frees the document.
    Reply(Reply&& other) noexcept : status(other.status), text(std::move(other.text)), document(other.document) {
        other.document = nullptr;
    }
    // Swapping hands the target's old document to the source, which frees it when it dies; for
    // example, `*out = Read(...)` in Poll frees out's previous document with the temporary.
    Reply& operator=(Reply&& other) noexcept {
        std::swap(status, other.status);
        std::swap(text, other.text);
        std::swap(document, other.document);
        return *this;
    }
    ~Reply() { Json_Free(document); }
    // The returned pointers point into document and are valid only while this Reply lives.
    const JsonValue* Root() const { return Json_Root(document); }
    const JsonValue* Match() const { return Json_Get(Root(), "match"); }
};

// Falls back to "" when the key is absent or is not a string, so a missing field compares as an
// empty text.
std::string Text(const JsonValue* value, const char* key) { return Json_String(Json_Get(value, key), ""); }

class QuendraRoom : public ::testing::Test {
public:
    // An in-process server whose fields the tests set and read directly: users, tokens, rooms, the
    // ids and test_clock.
    Yerel server;

    void SetUp() override {
        server.test_clock = kStartClock;
        // A seed whose two-seat classic match the bots finish in under 200 commands.
        Engine_FixQuendraSeed(0x104);
    }
    // The server keeps its matches for its whole life; a test's server ends with the test.
    void TearDown() override {
        for (auto& [id, room] : server.rooms)
            if (room.engine && room.engine_match) room.engine->free(room.engine_match);
    }

    // Registers a user under the next id and maps the token "jeton-<name>" to it; the returned
    // token is what Call passes as the caller's credential.
    std::string User(const std::string& name) {
        YerelUser user;
        user.id = ++server.last_user_id;
        user.name = name;
        server.users[user.id] = user;
        std::string token = "jeton-" + name;
        server.tokens[token] = user.id;
        return token;
    }

    Reply Call(const std::string& method, const std::string& path, const std::string& token, const std::string& body,
               std::multimap<std::string, std::string> query = {}) {
        // Every request carries game=quendra in its query.
        query.emplace("game", "quendra");
        Reply reply;
        reply.status = Yerel_Dispatch(&server, method, path, query, token, body, &reply.text);
        // Every reply is expected to be JSON, error replies included; a parse failure is reported
        // with the path and the raw text.
        reply.document = Json_Parse(reply.text.data(), (int64_t)reply.text.size(), nullptr, 0);
        EXPECT_NE(reply.document, nullptr) << path << ": " << reply.text;
        return reply;
    }

    Reply Post(const std::string& path, const std::string& token, const std::string& body) {
        return Call("POST", path, token, body);
    }

    // Zero means the parameter is left out. With ver, an unchanged match answers "same"; with
    // since, only moves whose id is above it are returned (Poll checks this).
    Reply Read(int64_t id, const std::string& token, int64_t version = 0, int64_t since = 0) {
        std::multimap<std::string, std::string> query{{"id", std::to_string(id)}};
        if (version > 0) query.emplace("ver", std::to_string(version));
        if (since > 0) query.emplace("since", std::to_string(since));
        return Call("GET", "oyun/mac", token, "", query);
    }

    // The rest must begin with a comma; for example, IdBody(7, ",\"ready\":true") gives
    // {"id":7,"ready":true}.
    std::string IdBody(int64_t id, const std::string& rest = "") {
        return "{\"id\":" + std::to_string(id) + rest + "}";
    }

    // Opens a room with `host`, seats the others (each hero by turn) and starts it.
    int64_t StartRoom(const std::string& mode, const std::vector<std::string>& players) {
        // players[0] opens a private room for 2 to 4 players; the room code in the reply is what
        // the others join with.
        Reply opened = Post("oyun/mac/ac", players[0],
                            "{\"maxPlayers\":4,\"minPlayers\":2,\"public\":false,\"mode\":\"" + mode + "\",\"engine\":\"quendra\"}");
        EXPECT_EQ(opened.status, 200) << opened.text;
        int64_t id = Json_Int(Json_Get(opened.Match(), "id"), 0);
        std::string code = Text(opened.Match(), "code");
        for (size_t i = 0; i < players.size(); i++) {
            if (i > 0) {
                EXPECT_EQ(Post("oyun/mac/katil", players[i], "{\"code\":\"" + code + "\"}").status, 200);
            }
            // Heroes alternate: even indexes get nisanci and odd ones dev. The host sends ready
            // false and the others ready true, and the start is still expected to succeed.
            std::string hero = i % 2 ? "dev" : "nisanci";
            Reply seat = Post("oyun/mac/koltuk", players[i],
                              IdBody(id, ",\"data\":{\"kahraman\":\"" + hero + "\"},\"ready\":" + (i > 0 ? "true" : "false")));
            EXPECT_EQ(seat.status, 200) << seat.text;
        }
        // The checks are EXPECTs, not ASSERTs, so a failed start is recorded but the id is still
        // returned to the caller.
        Reply started = Post("oyun/mac/baslat", players[0], IdBody(id));
        EXPECT_EQ(started.status, 200) << started.text;
        return id;
    }
};

// What one user has seen of a match, checked on every reply it gets.
struct Seen {
    std::string token;
    // Seats and indexes can differ: when seat 1 is left empty, the player on seat 2 has index 1.
    int seat = -1;   // the room's seat number
    int index = -1;  // the seat's place among the players in seat order
    // The id of the last move received; it is sent as since on the next poll, so each poll asks
    // only for newer moves.
    int64_t since = 0;
    // The match's "ver" from the last poll; passing it to Read lets a test check for the "same"
    // answer.
    int64_t version = 0;
    // Every move id this user received, compared at the end with each move's addressees.
    std::set<int64_t> moves;
    // The bot's random state, seeded by each test so the bot's choices repeat from run to run.
    uint64_t rng = 0;
};

// Nothing of the server's match state and no other seat's hand in a reply.
void CheckPrivate(const Reply& reply, const Seen& seen) {
    char state_tag[16];
    // A reply containing the "K<KURAL_SURUM>:" prefix would be carrying the server's match state
    // text, so finding it fails the check.
    snprintf(state_tag, sizeof state_tag, "K%d:", KURAL_SURUM);
    EXPECT_EQ(reply.text.find(state_tag), std::string::npos) << "a reply carries the match's state text";
    EXPECT_EQ(reply.text.find("\"state\""), std::string::npos);
    const JsonValue* view = Json_Get(reply.Match(), "view");
    if (!view) return;
    // The view must be the user's own: its player number is the index, not the room's seat number.
    EXPECT_EQ(Json_Int(Json_Get(view, "oyuncu"), -1), seen.index);
    KuralDurum d;
    ASSERT_TRUE(Test_DecodeSeatView(view, &d));
    // Each other player's hand, up to its card count and at most KURAL_EL_SINIRI entries, must
    // read 255 in every slot; any other value fails as a card this seat can see.
    for (int other = 0; other < d.oyuncu_sayisi; other++) {
        if (other == seen.index) continue;
        for (int i = 0; i < d.oyuncu[other].el_sayisi && i < KURAL_EL_SINIRI; i++)
            EXPECT_EQ(d.oyuncu[other].el[i], 255) << "seat " << seen.index << " sees a card of seat " << other;
    }
}

// One poll of a user: records the moves, checks privacy; the match object's text status.
std::string Poll(QuendraRoom* test, int64_t id, Seen* seen, Reply* out) {
    *out = test->Read(id, seen->token, 0, seen->since);
    // Privacy is checked on every poll, not only on command replies.
    EXPECT_EQ(out->status, 200) << out->text;
    CheckPrivate(*out, *seen);
    // Move ids must rise past since, so no move is delivered twice and none arrives out of order;
    // since then advances to the last id seen.
    for (const JsonValue* move = Json_First(Json_Get(out->Root(), "moves")); move; move = Json_Next(move)) {
        int64_t move_id = Json_Int(Json_Get(move, "id"), 0);
        EXPECT_GT(move_id, seen->since);
        seen->moves.insert(move_id);
        seen->since = move_id;
        // Each delivered move must carry a numeric "t".
        EXPECT_EQ(Json_Type(Json_Get(Json_Get(move, "move"), "t")), JSON_NUMBER);
    }
    // The status text is returned so callers can stop on "done".
    seen->version = Json_Int(Json_Get(out->Match(), "ver"), 0);
    return Text(out->Match(), "status");
}

// The seat's next command, chosen by the rules' bot from the seat's own view.
std::string ChooseCommand(const JsonValue* view, Seen* seen) {
    KuralDurum d;
    EXPECT_TRUE(Test_DecodeSeatView(view, &d));
    KuralKomut k{};
    // The bot picks from the decoded seat view only, so it has no more information than the
    // player; its command is sent as a JSON object with tur, a, b and c.
    Bot_Sec(&k, &d, seen->index, 1, &seen->rng);
    char text[96];
    snprintf(text, sizeof text, "{\"tur\":%d,\"a\":%d,\"b\":%d,\"c\":%d}", k.tur, k.a, k.b, k.c);
    return text;
}

// Plays until the match is done, each user choosing from its own view.
// Returns the commands sent.
int PlayToTheEnd(QuendraRoom* test, int64_t id, std::vector<Seen*> seats) {
    int commands = 0;
    // The round limit keeps a match that never ends from hanging the test. Each round polls the
    // seats in order and returns as soon as any poll reports "done".
    for (int round = 0; round < 20000; round++) {
        bool acted = false;
        for (Seen* seen : seats) {
            Reply reply;
            if (Poll(test, id, seen, &reply) == "done") return commands;
            // A seat that is not on turn is only polled; it sends nothing.
            if (!Json_Bool(Json_Get(reply.Match(), "myTurn"), 0)) continue;
            std::string command = ChooseCommand(Json_Get(reply.Match(), "view"), seen);
            Reply sent = test->Post("oyun/mac/komut", seen->token, test->IdBody(id, ",\"command\":" + command));
            // A 400 means the rules refused the bot's pick. The retry sends the first command that
            // Kural_Gecerli lists for the same view, and at least one must exist.
            if (sent.status == 400) {
                // The bot may guess on hidden cards; the view's first legal command always stands.
                KuralDurum d;
                EXPECT_TRUE(Test_DecodeSeatView(Json_Get(reply.Match(), "view"), &d));
                KuralKomut legal[KURAL_LISTE_KAPASITE];
                EXPECT_GT(Kural_Gecerli(&d, legal, KURAL_LISTE_KAPASITE), 0);
                char text[96];
                snprintf(text, sizeof text, "{\"tur\":%d,\"a\":%d,\"b\":%d,\"c\":%d}", legal[0].tur, legal[0].a, legal[0].b,
                         legal[0].c);
                sent = test->Post("oyun/mac/komut", seen->token, test->IdBody(id, std::string(",\"command\":") + text));
            }
            EXPECT_EQ(sent.status, 200) << sent.text;
            // Any other failure stops play and returns the commands sent so far.
            if (sent.status != 200) return commands;
            CheckPrivate(sent, *seen);
            commands++;
            acted = true;
        }
        // The first round is exempt. From the second round on, a round in which no seat acts while
        // the match is not done fails the test.
        if (!acted && round > 0) {
            ADD_FAILURE() << "nobody may act in a running match";
            return commands;
        }
    }
    // Reached only after every round passed without a "done" status.
    ADD_FAILURE() << "the match did not end";
    return commands;
}

TEST_F(QuendraRoom, TwoUsersPlayARoomToItsEndEachSeeingOnlyItsOwnSeat) {
    std::string a = User("Ayla"), b = User("Baran"), c = User("Cem");
    // The mode "arkadas-0,klasik" gives no turn time, which the check on turnDeadline below
    // confirms.
    Reply opened = Post("oyun/mac/ac", a, "{\"maxPlayers\":4,\"minPlayers\":2,\"mode\":\"arkadas-0,klasik\",\"engine\":\"quendra\"}");
    ASSERT_EQ(opened.status, 200) << opened.text;
    int64_t id = Json_Int(Json_Get(opened.Match(), "id"), 0);
    std::string code = Text(opened.Match(), "code");
    EXPECT_EQ(Text(opened.Match(), "engine"), "quendra");
    // Cem takes seat 1 and leaves before the start: Baran plays on seat 2,
    // so seat numbers and the rules' seat indexes differ.
    ASSERT_EQ(Post("oyun/mac/katil", c, "{\"code\":\"" + code + "\"}").status, 200);
    // Cem joined first and holds seat 1, so Baran gets seat 2; Cem's leaving then leaves seat 1
    // empty.
    ASSERT_EQ(Post("oyun/mac/katil", b, "{\"code\":\"" + code + "\"}").status, 200);
    ASSERT_EQ(Post("oyun/mac/ayril", c, IdBody(id)).status, 200);
    // Ayla's seat request leaves out ready; only Baran sends ready true.
    ASSERT_EQ(Post("oyun/mac/koltuk", a, IdBody(id, ",\"data\":{\"kahraman\":\"nisanci\"}")).status, 200);
    ASSERT_EQ(Post("oyun/mac/koltuk", b, IdBody(id, ",\"data\":{\"kahraman\":\"dev\"},\"ready\":true")).status, 200);
    Reply started = Post("oyun/mac/baslat", a, IdBody(id));
    ASSERT_EQ(started.status, 200) << started.text;
    const JsonValue* match = started.Match();
    EXPECT_EQ(Text(match, "status"), "active");
    EXPECT_EQ(Json_Type(Json_Get(match, "turnDeadline")), JSON_NULL) << "arkadas-0 has no turn time";
    const JsonValue* players = Json_Get(match, "players");
    ASSERT_EQ(Json_Count(players), 2);
    // The second listed player keeps room seat 2, and its seat data keeps the hero dev.
    EXPECT_EQ(Json_Int(Json_Get(Json_At(players, 1), "seat"), -1), 2);
    EXPECT_EQ(Text(Json_Get(Json_At(players, 1), "data"), "kahraman"), "dev");

    // Ayla has seat 0 and index 0; Baran has seat 2 and index 1. Different seeds keep the two bots
    // from choosing in step.
    Seen seen_a{a, 0, 0}, seen_b{b, 2, 1};
    seen_a.rng = 11;
    seen_b.rng = 22;
    // Whoever does not wait for the rules is refused with a conflict.
    int waiting = (int)Json_Int(Json_At(Json_Get(match, "waiting"), 0), -1);
    ASSERT_TRUE(waiting == 0 || waiting == 2);
    Seen* idle = waiting == 0 ? &seen_b : &seen_a;
    Reply out_of_turn = Post("oyun/mac/komut", idle->token, IdBody(id, ",\"command\":{\"tur\":0,\"a\":0,\"b\":0,\"c\":0}"));
    EXPECT_EQ(out_of_turn.status, 409) << out_of_turn.text;

    int commands = PlayToTheEnd(this, id, {&seen_a, &seen_b});
    EXPECT_GT(commands, 0);

    // Both read the same result: the server's, with places for the room's seat numbers.
    Reply end_a, end_b;
    // Both users poll once more, so privacy is also checked on the finished match's views.
    ASSERT_EQ(Poll(this, id, &seen_a, &end_a), "done");
    ASSERT_EQ(Poll(this, id, &seen_b, &end_b), "done");
    const JsonValue* result = Json_Get(end_a.Match(), "result");
    int64_t winner = Json_Int(Json_Get(result, "winner"), -1);
    // The winner is reported as a room seat number, not as a rules index.
    EXPECT_TRUE(winner == 0 || winner == 2) << end_a.text;
    EXPECT_EQ(Json_Int(Json_Get(Json_Get(end_b.Match(), "result"), "winner"), -2), winner);
    std::set<int64_t> places;
    for (const JsonValue* player = Json_First(Json_Get(end_a.Match(), "players")); player; player = Json_Next(player)) {
        int64_t seat = Json_Int(Json_Get(player, "seat"), -1);
        int64_t place = Json_Int(Json_Get(player, "place"), 0);
        places.insert(place);
        // Place 1 belongs to the winner's seat only, and result.places, keyed by seat number as
        // text, must agree with each player's place.
        EXPECT_EQ(place == 1, seat == winner);
        EXPECT_EQ(Json_Int(Json_Get(Json_Get(result, "places"), std::to_string(seat).c_str()), 0), place);
    }
    // With two players the places must be exactly 1 and 2.
    EXPECT_EQ(places, (std::set<int64_t>{1, 2}));
    EXPECT_TRUE(Json_Get(end_a.Match(), "view")) << "a finished match still shows the seat's last view";
    EXPECT_EQ(Json_Count(Json_Get(end_a.Match(), "waiting")), 0);

    // Every move addressed to some seats reached exactly those seats.
    const YerelRoom& room = server.rooms[id];
    int private_moves = 0;
    for (const YerelMove& move : room.moves) {
        for (Seen* seen : {&seen_a, &seen_b}) {
            // A move with an empty "to" list goes to every seat; otherwise it goes only to the
            // seat numbers it lists, and std::count's nonzero result counts as true.
            bool addressed = move.to.empty() || std::count(move.to.begin(), move.to.end(), seen->seat);
            EXPECT_EQ(seen->moves.count(move.id) == 1, addressed) << "move " << move.id << " " << move.move;
        }
        private_moves += move.to.empty() ? 0 : 1;
    }
    EXPECT_GT(private_moves, 0) << "the rules deal cards each seat sees alone";

    // Nothing moved: the reader that names its version is told so.
    Reply same = Read(id, a, seen_a.version);
    EXPECT_EQ(same.status, 200);
    EXPECT_TRUE(Json_Bool(Json_Get(same.Root(), "same"), 0)) << same.text;
}

TEST_F(QuendraRoom, ModeSetsTheTurnTimeAndASilentSeatIsPlayedByTheServersBot) {
    struct Case {
        const char* mode;
        double seconds;  // negative: no deadline
    };
    // The clock is reset for each case, so each deadline is kStartClock plus the mode's seconds;
    // the last case, with 30 seconds, is reused below.
    const Case cases[] = {{"eslesme", 45}, {"arkadas-0", -1}, {"arkadas-30,macera", 30}};
    std::string a = User("Ayla"), b = User("Baran");
    for (const Case& c : cases) {
        server.test_clock = kStartClock;
        int64_t id = StartRoom(c.mode, {a, b});
        Reply reply = Read(id, a);
        const JsonValue* deadline = Json_Get(reply.Match(), "turnDeadline");
        if (c.seconds < 0) {
            EXPECT_EQ(Json_Type(deadline), JSON_NULL) << c.mode;
        } else {
            EXPECT_EQ(Text(reply.Match(), "turnDeadline"), Yerel_Iso(kStartClock + c.seconds)) << c.mode;
        }
    }

    // The last room: nobody acts; just before the deadline nothing happens, after it the bot plays.
    int64_t id = server.last_room_id;
    Reply before = Read(id, a);
    int64_t version = Json_Int(Json_Get(before.Match(), "ver"), 0);
    int64_t waiting = Json_Int(Json_At(Json_Get(before.Match(), "waiting"), 0), -1);
    size_t moves = server.rooms[id].moves.size();
    // One second before the deadline the match has not moved, so a read naming the version still
    // yields "same".
    server.test_clock = kStartClock + 29;
    EXPECT_TRUE(Json_Bool(Json_Get(Read(id, a, version).Root(), "same"), 0));
    // One second past the deadline, the read finds a newer version and more moves: the server's
    // bot has played the silent seat.
    server.test_clock = kStartClock + 31;
    Reply after = Read(id, a, version);
    ASSERT_EQ(after.status, 200);
    EXPECT_GT(Json_Int(Json_Get(after.Match(), "ver"), 0), version);
    EXPECT_GT(server.rooms[id].moves.size(), moves) << "the bot's turn shows as moves";
    // After the bot's turn, either another seat is waiting or the same seat's clock restarted 30
    // seconds from the current clock.
    bool passed_on = Json_Int(Json_At(Json_Get(after.Match(), "waiting"), 0), -1) != waiting;
    bool clock_restarted = Text(after.Match(), "turnDeadline") == Yerel_Iso(kStartClock + 31 + 30);
    EXPECT_TRUE(passed_on || clock_restarted) << after.text;
    // The waiting seat number is used as an index into players; StartRoom fills seats 0 and 1, so
    // here the two are the same.
    const JsonValue* late_player = Json_At(Json_Get(after.Match(), "players"), (int)waiting);
    EXPECT_TRUE(Json_Bool(Json_Get(late_player, "away"), 0)) << "the late seat is marked away";

    // A player who leaves hands the seat to the server's bot: the other plays on to the end.
    ASSERT_EQ(Post("oyun/mac/ayril", b, IdBody(id)).status, 200);
    Seen seen_a{a, 0, 0};
    seen_a.rng = 5;
    PlayToTheEnd(this, id, {&seen_a});
    Reply end;
    EXPECT_EQ(Poll(this, id, &seen_a, &end), "done");
    // The player who left stays listed, marked left.
    EXPECT_TRUE(Json_Bool(Json_Get(Json_At(Json_Get(end.Match(), "players"), 1), "left"), 0));
}

TEST_F(QuendraRoom, RoomCodesAreNormalisedAsTheClientTypesThem) {
    std::string a = User("Ayla"), b = User("Baran");
    Reply opened = Post("oyun/mac/ac", a, "{\"mode\":\"eslesme\",\"engine\":\"quendra\"}");
    std::string code = Text(opened.Match(), "code");
    // Codes are six characters drawn from the letters and digits listed below, which leave out I,
    // O, 0 and 1.
    ASSERT_EQ(code.size(), 6u);
    for (char ch : code) EXPECT_TRUE(strchr("ABCDEFGHJKLMNPQRSTUVWXYZ23456789", ch)) << code;
    std::string lower = code;
    for (char& ch : lower) ch = (char)tolower((unsigned char)ch);
    struct Case {
        std::string typed;
        int status;
        const char* error;
    };
    // In the JSON text "\\t" reaches the server as a tab escape. Each case that succeeds joins
    // Baran to the same room again.
    const Case cases[] = {
        {lower.substr(0, 3) + "-" + lower.substr(3), 200, nullptr},             // abc-def
        {" " + code.substr(0, 2) + " " + code.substr(2) + "\\t", 200, nullptr},  // spaces and a tab around and inside
        {"--", 400, "Oda kodunu yaz."},
        {"", 400, "Oda kodunu yaz."},
        {"-" + code + std::string(13, '-'), 200, nullptr},  // 20 characters, six of them the code
        {code + "ABCDEFGHJKLMNP", 404, nullptr},            // 20 letters: the first 15 are no room's code
    };
    for (const Case& c : cases) {
        Reply joined = Post("oyun/mac/katil", b, "{\"code\":\"" + c.typed + "\"}");
        EXPECT_EQ(joined.status, c.status) << "'" << c.typed << "': " << joined.text;
        if (c.error) {
            EXPECT_EQ(Text(joined.Root(), "error"), c.error);
        }
        // Every successful join, the repeated ones included, reports seat 1 for Baran.
        if (c.status == 200) {
            EXPECT_EQ(Json_Int(Json_Get(joined.Match(), "mySeat"), -1), 1);
        }
    }
}

TEST_F(QuendraRoom, BadRequestsAreAnsweredWithErrorsAndChangeNothing) {
    std::string a = User("Ayla"), b = User("Baran"), c = User("Cem");
    // Ayla and Baran are seated with seats 0 and 1; Cem is never in the room.
    int64_t id = StartRoom("arkadas-0", {a, b});
    Reply before = Read(id, a);
    int64_t version = Json_Int(Json_Get(before.Match(), "ver"), 0);
    int waiting = (int)Json_Int(Json_At(Json_Get(before.Match(), "waiting"), 0), -1);
    // Each request is sent as the user whose turn it is, so a refusal comes from the request
    // itself and not from turn order.
    std::string mover = waiting == 0 ? a : b;
    std::string ids = std::to_string(id);
    struct Case {
        const char* what;
        std::string method, path, token, body;
        int status;
    };
    const std::string command = ",\"command\":{\"tur\":0,\"a\":0,\"b\":0,\"c\":0}";
    // Every case must fail with its status and a non-empty "error" field.
    const Case cases[] = {
        {"no token", "POST", "oyun/mac/komut", "", IdBody(id, command), 401},
        {"unknown token", "POST", "oyun/mac/komut", "jeton-yok", IdBody(id, command), 401},
        {"body not JSON", "POST", "oyun/mac/komut", mover, "{\"id\":" + ids + ",", 400},
        {"body an array", "POST", "oyun/mac/komut", mover, "[1]", 400},
        {"no id", "POST", "oyun/mac/komut", mover, "{\"command\":{}}", 400},
        {"id a text", "POST", "oyun/mac/komut", mover, "{\"id\":\"" + ids + "\"}", 400},
        {"unknown id", "POST", "oyun/mac/komut", mover, IdBody(id + 1000, command), 404},
        {"someone else's room", "POST", "oyun/mac/komut", c, IdBody(id, command), 403},
        {"no command", "POST", "oyun/mac/komut", mover, IdBody(id), 400},
        {"command a list", "POST", "oyun/mac/komut", mover, IdBody(id, ",\"command\":[0,0,0,0]"), 400},
        {"command a text", "POST", "oyun/mac/komut", mover, IdBody(id, ",\"command\":\"K10:00\""), 400},
        {"kind not a number", "POST", "oyun/mac/komut", mover, IdBody(id, ",\"command\":{\"tur\":\"0\",\"a\":0,\"b\":0,\"c\":0}"), 400},
        {"argument out of range", "POST", "oyun/mac/komut", mover, IdBody(id, ",\"command\":{\"tur\":1,\"a\":0,\"b\":0,\"c\":999}"), 400},
        {"argument missing", "POST", "oyun/mac/komut", mover, IdBody(id, ",\"command\":{\"tur\":1,\"a\":0,\"b\":0}"), 400},
        {"a move in a server-run match", "POST", "oyun/mac/hamle", mover, IdBody(id, ",\"turnNo\":0,\"move\":{},\"state\":{}"), 400},
        {"starting twice", "POST", "oyun/mac/baslat", a, IdBody(id), 409},
        {"seat change while running", "POST", "oyun/mac/koltuk", b, IdBody(id, ",\"ready\":false"), 409},
        {"reading another's room", "GET", "oyun/mac", c, "", 403},
        {"reading an unknown room", "GET", "oyun/mac", a, "", 404},
    };
    for (const Case& test : cases) {
        std::multimap<std::string, std::string> query;
        // Only GET needs the id in its query; the unknown-room case asks for 999999 instead.
        if (test.method == "GET") query.emplace("id", test.what == std::string("reading an unknown room") ? "999999" : ids);
        Reply reply = Call(test.method, test.path, test.token, test.body, query);
        EXPECT_EQ(reply.status, test.status) << test.what << ": " << reply.text;
        EXPECT_FALSE(Text(reply.Root(), "error").empty()) << test.what << ": " << reply.text;
    }
    // A command the rules refuse names why.
    Reply refused = Post("oyun/mac/komut", mover, IdBody(id, ",\"command\":{\"tur\":255,\"a\":0,\"b\":0,\"c\":0}"));
    EXPECT_EQ(refused.status, 400);
    EXPECT_FALSE(Text(refused.Root(), "error").empty());

    // The checks above must leave the match unchanged, so the version read before them still
    // yields "same".
    Reply after = Read(id, a, version);
    EXPECT_EQ(after.status, 200);
    EXPECT_TRUE(Json_Bool(Json_Get(after.Root(), "same"), 0)) << after.text;
}

TEST_F(QuendraRoom, AStartTheRulesRefuseLeavesTheRoomOpen) {
    std::string a = User("Ayla"), b = User("Baran");
    struct Case {
        const char* mode;
        const char* hero_b;  // null: no seat data
    };
    // Each case is a start that must be refused: the mode "serbest" with dev, the hero "ejder", or
    // no seat data for Baran.
    const Case cases[] = {{"serbest", "dev"}, {"arkadas-0", "ejder"}, {"arkadas-0", nullptr}};
    for (const Case& c : cases) {
        Reply opened = Post("oyun/mac/ac", a, std::string("{\"mode\":\"") + c.mode + "\",\"engine\":\"quendra\"}");
        int64_t id = Json_Int(Json_Get(opened.Match(), "id"), 0);
        ASSERT_EQ(Post("oyun/mac/katil", b, "{\"code\":\"" + Text(opened.Match(), "code") + "\"}").status, 200);
        // The seat replies are not checked; only the start's refusal and the room's status are.
        Post("oyun/mac/koltuk", a, IdBody(id, ",\"data\":{\"kahraman\":\"nisanci\"}"));
        std::string data = c.hero_b ? std::string(",\"data\":{\"kahraman\":\"") + c.hero_b + "\"}" : "";
        Post("oyun/mac/koltuk", b, IdBody(id, data + ",\"ready\":true"));
        Reply started = Post("oyun/mac/baslat", a, IdBody(id));
        EXPECT_EQ(started.status, 400) << c.mode << ": " << started.text;
        EXPECT_FALSE(Text(started.Root(), "error").empty());
        // A refused start leaves the room's status "open".
        EXPECT_EQ(Text(Read(id, a).Match(), "status"), "open") << c.mode;
    }
}

}  // namespace
