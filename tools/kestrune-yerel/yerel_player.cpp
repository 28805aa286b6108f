// Progress and achievements, score boards, counters, the daily challenge,
// the summary, play-time reports and the server's own information.

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>

#include "tools/kestrune-yerel/yerel.h"
#include "tools/kestrune-yerel/yerel_engines.h"

// MAX_NAME_BYTES bounds achievement, board and counter names. MAX_ACHIEVEMENTS and MAX_COUNTERS
// cap what one request may carry, while the per-player ceilings come from YEREL_MAX_ACHIEVEMENTS
// and YEREL_MAX_COUNTERS. REPORT_SECONDS is the reporting interval given to clients, and Summary
// doubles it to get its online window.
enum { MAX_NAME_BYTES = 64, MAX_TEXT_BYTES = 256, MAX_COUNTERS = 50, MAX_ACHIEVEMENTS = 100, REPORT_SECONDS = 60 };

// Returns an int used as a truth value. An empty name fails, a one-byte name passes, and a 65-byte
// name fails.
static int NameOk(const std::string& name) { return !name.empty() && name.size() <= MAX_NAME_BYTES; }

// Does a linear search of the player's list. The list keeps unlock order, so every reply shows
// achievements in the order they were earned.
static bool Unlocked(const YerelPlayer& player, const std::string& name) {
    return std::find(player.achievements.begin(), player.achievements.end(), name) != player.achievements.end();
}

// Adding a name the player already holds leaves the list unchanged, which is why AchievementsFit
// only needs to count names that are not held yet.
static void Unlock(YerelPlayer& player, const std::string& name) {
    if (!Unlocked(player, name)) player.achievements.push_back(name);
}

// 1 when `names` new to the player still fit its ceiling; else 0 with the reply failed.
static int AchievementsFit(YerelPlayer& player, const std::set<std::string>& names, YerelReply* reply) {
    // Names the player already holds cost nothing, and because `names` is a set, a repeated name
    // counts once. For example, a player holding {a} who sends {a, b, c} needs room for 2 more.
    size_t fresh = 0;
    for (const std::string& name : names) fresh += Unlocked(player, name) ? 0 : 1;
    if (player.achievements.size() + fresh <= YEREL_MAX_ACHIEVEMENTS) return 1;
    Yerel_Fail(reply, 403, "Başarım sınırı doldu: bir oyuncu bir oyunda en çok " + std::to_string((int)YEREL_MAX_ACHIEVEMENTS) +
                               " başarım tutar");
    return 0;
}

// Writes keys into whatever object the caller has already opened. Progress writes them at the top
// level of the reply, and Achievements writes them inside "mine".
static void WriteProgress(JsonWriter* out, const YerelPlayer& player) {
    JsonWriter_KeyInt(out, "progress", player.progress);
    JsonWriter_KeyInt(out, "seq", player.progress_updates);
    JsonWriter_Key(out, "achievements");
    JsonWriter_BeginArray(out);
    for (const std::string& name : player.achievements) JsonWriter_String(out, name.c_str());
    JsonWriter_EndArray(out);
}

// Only one of three body forms is applied, tried in order: "progress", then "achievement", then
// the "achievements" array. A body carrying both "progress" and "achievement" changes only the
// progress.
static void Progress(YerelRequest* request, YerelReply* reply) {
    YerelPlayer& player = Yerel_Player(request);
    int64_t progress;
    std::string name;
    const JsonValue* list = Json_Get(request->body, "achievements");
    if (Yerel_BodyInt(request, reply, "progress", &progress) == 1) {
        if (progress < 0 || progress > 100) return Yerel_Fail(reply, 400, "\"progress\" 0-100 olmalı");
        // Stored progress only rises. With 60 stored, a request for 40 leaves 60, and a request
        // for 80 stores 80.
        player.progress = std::max(player.progress, (int)progress);  // progress never goes back
    } else if (Yerel_BodyText(request, reply, "achievement", &name, MAX_NAME_BYTES) == 1) {
        if (!NameOk(name)) return Yerel_Fail(reply, 400, "Başarımın adı boş");
        if (!AchievementsFit(player, {name}, reply)) return;
        Unlock(player, name);
    } else if (Json_Type(list) == JSON_ARRAY) {
        // Every entry is checked before any is unlocked, so a bad item anywhere in the list
        // rejects the whole request and unlocks nothing.
        if (Json_Count(list) > MAX_ACHIEVEMENTS) return Yerel_Fail(reply, 400, "Bir istekte en çok 100 başarım");
        for (const JsonValue* item = Json_First(list); item; item = Json_Next(item))
            if (Json_Type(item) != JSON_STRING || !NameOk(item->string))
                return Yerel_Fail(reply, 400, "Başarım adları 1-64 baytlık metinler olmalı");
        // The set removes duplicates so the ceiling check counts each new name once.
        std::set<std::string> names;
        for (const JsonValue* item = Json_First(list); item; item = Json_Next(item)) names.insert(item->string);
        if (!AchievementsFit(player, names, reply)) return;
        // Unlocks in the order the request lists them, and Unlock skips any repeats.
        for (const JsonValue* item = Json_First(list); item; item = Json_Next(item)) Unlock(player, item->string);
    } else {
        return Yerel_Fail(reply, 400, "\"progress\", \"achievement\" ya da \"achievements\" gerekir");
    }
    // A failure recorded by any body helper stops the handler here, before "seq" is raised or
    // progress is written.
    if (!reply->error.empty()) return;
    // "seq" counts every accepted update, including ones that changed nothing, such as a lower
    // progress value or an achievement already held.
    player.progress_updates++;
    WriteProgress(&reply->json, player);
}

static void Achievements(YerelRequest* request, YerelReply* reply) {
    YerelGame& game = Yerel_Game(request);
    // Counts how many of the game's players hold each name. std::map returns the names in byte
    // order, and a name nobody holds never appears.
    std::map<std::string, int> holders;
    for (auto& [id, player] : game.players)
        for (const std::string& name : player.achievements) holders[name]++;
    JsonWriter* out = &reply->json;
    JsonWriter_Key(out, "achievements");
    JsonWriter_BeginArray(out);
    for (auto& [name, count] : holders) {
        JsonWriter_BeginObject(out);
        JsonWriter_KeyString(out, "name", name.c_str());
        JsonWriter_KeyInt(out, "players", count);
        JsonWriter_EndObject(out);
    }
    JsonWriter_EndArray(out);
    // "mine" appears only for a signed-in caller, and it is built from that caller's player record
    // in this game.
    if (request->user) {
        JsonWriter_Key(out, "mine");
        JsonWriter_BeginObject(out);
        WriteProgress(out, Yerel_Player(request));
        JsonWriter_EndObject(out);
    }
}

// ---- scores ----

static bool Better(const YerelBoard& board, int64_t a, int64_t b) { return board.ascending ? a < b : a > b; }

// A stable sort keeps tied scores in their earlier order. Since a new entry is appended at the
// end, a newcomer who ties an existing score ranks below it.
static void SortBoard(YerelBoard& board) {
    std::stable_sort(board.scores.begin(), board.scores.end(),
                     [&](const YerelScore& a, const YerelScore& b) { return Better(board, a.score, b.score); });
}

// Each user keeps at most one entry per board, holding their best score. The reply reports the
// user's rank after the submission and whether this score became their best.
static void SubmitScore(YerelRequest* request, YerelReply* reply) {
    std::string board_name, order, title, extra, date;
    int64_t score = 0, seed = 0;
    if (Yerel_BodyText(request, reply, "board", &board_name, MAX_NAME_BYTES) != 1 || !NameOk(board_name))
        return Yerel_Fail(reply, 400, "Tablonun adı boş");
    if (Yerel_BodyInt(request, reply, "score", &score) != 1) return Yerel_Fail(reply, 400, "\"score\" gerekir");
    // These fields are optional. Any failure the helpers record is checked once, after "order" has
    // also been validated.
    Yerel_BodyText(request, reply, "order", &order, 8);
    Yerel_BodyText(request, reply, "title", &title, MAX_TEXT_BYTES);
    Yerel_BodyText(request, reply, "extra", &extra, MAX_TEXT_BYTES);
    Yerel_BodyText(request, reply, "date", &date, 64);
    int has_seed = Yerel_BodyInt(request, reply, "seed", &seed) == 1;
    // "order" is validated on every submission, but it only takes effect on the first score to a
    // board.
    if (!order.empty() && order != "asc" && order != "desc") Yerel_Fail(reply, 400, "\"order\" asc ya da desc olmalı");
    if (!reply->error.empty()) return;
    YerelGame& game = Yerel_Game(request);
    // Whether the board is new must be known before the map access below, because operator[]
    // creates the board.
    bool fresh = !game.boards.count(board_name);
    if (fresh && game.boards.size() >= YEREL_MAX_BOARDS)
        return Yerel_Fail(reply, 403, "Tablo sınırı doldu: bir oyunda en çok " + std::to_string((int)YEREL_MAX_BOARDS) + " tablo olur");
    YerelBoard& board = game.boards[board_name];
    // An empty "order" or "desc" gives a descending board, where higher scores are better. Later
    // submissions cannot change the order.
    if (fresh) board.ascending = order == "asc";  // the first score fixes the board's order
    // An entry stores the request time. A better score replaces the whole entry, so title, extra,
    // date and seed always belong to the best score.
    YerelScore entry{request->user->id, score, title, extra, date, has_seed != 0, seed, request->now};
    bool best = true;
    auto mine = std::find_if(board.scores.begin(), board.scores.end(),
                             [&](const YerelScore& s) { return s.user == request->user->id; });
    if (mine == board.scores.end()) board.scores.push_back(entry);
    else if (Better(board, score, mine->score)) *mine = entry;
    else best = false;
    SortBoard(board);
    // Rank is the 1-based position after sorting. For example, on a descending board [90, 70], a
    // new score of 80 gives [90, 80, 70] and rank 2.
    int rank = 0;
    for (size_t i = 0; i < board.scores.size(); i++)
        if (board.scores[i].user == request->user->id) rank = (int)i + 1;
    JsonWriter_KeyInt(&reply->json, "rank", rank);
    JsonWriter_KeyBool(&reply->json, "best", best);
}

// The caller passes in the rank, taken from the entry's position on the whole board, so the
// friends scope shows global ranks.
static void WriteScore(JsonWriter* out, Yerel* server, const YerelScore& s, int rank) {
    JsonWriter_BeginObject(out);
    JsonWriter_KeyInt(out, "rank", rank);
    JsonWriter_KeyInt(out, "user", s.user);
    JsonWriter_KeyString(out, "name", server->users[s.user].name.c_str());
    JsonWriter_KeyInt(out, "score", s.score);
    if (!s.title.empty()) JsonWriter_KeyString(out, "title", s.title.c_str());
    if (!s.extra.empty()) JsonWriter_KeyString(out, "extra", s.extra.c_str());
    if (!s.date.empty()) JsonWriter_KeyString(out, "date", s.date.c_str());
    // The seed is written only when one was submitted, so an explicitly submitted seed of 0 still
    // appears.
    if (s.has_seed) JsonWriter_KeyInt(out, "seed", s.seed);
    JsonWriter_KeyString(out, "time", Yerel_Iso(s.time).c_str());
    JsonWriter_EndObject(out);
}

static void Scores(YerelRequest* request, YerelReply* reply) {
    std::string board_name = Yerel_QueryText(request, "board");
    // The scope defaults to "global" and the limit to 20 when the query leaves them out.
    std::string scope = request->query->count("scope") ? Yerel_QueryText(request, "scope") : "global";
    int64_t limit = 20;
    // A negative result means the helper has already failed the reply.
    if (Yerel_QueryInt(request, reply, "limit", &limit) < 0) return;
    if (!NameOk(board_name)) return Yerel_Fail(reply, 400, "Tablonun adı boş");
    if (scope != "global" && scope != "friends" && scope != "around")
        return Yerel_Fail(reply, 400, "\"scope\" global, friends ya da around olmalı");
    if (limit < 1 || limit > 100) return Yerel_Fail(reply, 400, "\"limit\" 1-100 olmalı");
    // Reading a board nobody scored on shows it empty; nothing is kept for it.
    static const YerelBoard kEmpty;
    auto found = Yerel_Game(request).boards.find(board_name);
    // A board that does not exist shows as descending with no entries.
    const YerelBoard& board = found == Yerel_Game(request).boards.end() ? kEmpty : found->second;
    std::vector<size_t> chosen;
    // A value of size() means the caller has no entry. Each user holds at most one entry, so at
    // most one index matches.
    size_t mine = board.scores.size();
    for (size_t i = 0; i < board.scores.size(); i++)
        if (request->user && board.scores[i].user == request->user->id) mine = i;
    if (scope == "friends") {
        // Walks the board in rank order, keeping the caller's entry and their friends' entries
        // until the limit is reached.
        for (size_t i = 0; i < board.scores.size() && (int64_t)chosen.size() < limit; i++) {
            int64_t user = board.scores[i].user;
            if (user == request->user->id || request->user->friends.count(user)) chosen.push_back(i);
        }
    } else {
        size_t first = 0;
        // The window starts limit/2 places above the caller. With limit 20 and the caller at index
        // 30, indices 20–39 are shown; with the caller at index 5, the window starts at 0. A
        // caller with no entry gets the global view.
        if (scope == "around" && mine < board.scores.size()) first = mine > (size_t)limit / 2 ? mine - (size_t)limit / 2 : 0;
        for (size_t i = first; i < board.scores.size() && (int64_t)chosen.size() < limit; i++) chosen.push_back(i);
    }
    JsonWriter* out = &reply->json;
    JsonWriter_KeyString(out, "board", board_name.c_str());
    JsonWriter_KeyString(out, "order", board.ascending ? "asc" : "desc");
    JsonWriter_KeyString(out, "scope", scope.c_str());
    JsonWriter_Key(out, "scores");
    JsonWriter_BeginArray(out);
    // The rank comes from the board position, so gaps appear where the friends scope skips
    // players.
    for (size_t i : chosen) WriteScore(out, request->server, board.scores[i], (int)i + 1);
    JsonWriter_EndArray(out);
}

static void Boards(YerelRequest* request, YerelReply* reply) {
    JsonWriter* out = &reply->json;
    JsonWriter_Key(out, "boards");
    JsonWriter_BeginArray(out);
    for (auto& [name, board] : Yerel_Game(request).boards) {
        // Boards without scores are left out, so the listed entry counts are always at least 1.
        if (board.scores.empty()) continue;
        JsonWriter_BeginObject(out);
        JsonWriter_KeyString(out, "name", name.c_str());
        JsonWriter_KeyString(out, "order", board.ascending ? "asc" : "desc");
        JsonWriter_KeyInt(out, "entries", (int64_t)board.scores.size());
        JsonWriter_EndObject(out);
    }
    JsonWriter_EndArray(out);
}

static void Daily(YerelRequest* request, YerelReply* reply) {
    // The day is the date part, the first ten characters, of Yerel_Iso's text for the request
    // time, so the day changes at that clock's midnight.
    std::string day = Yerel_Iso(request->now).substr(0, 10);
    // The day's seed: FNV-1a over the game and the date, the same for everyone.
    uint64_t seed = 1469598103934665603ull;
    for (char c : request->game + "/" + day) seed = (seed ^ (unsigned char)c) * 1099511628211ull;
    JsonWriter_KeyString(&reply->json, "date", day.c_str());
    // Shifting right by one clears the top bit, so the cast to int64_t always gives a non-negative
    // seed.
    JsonWriter_KeyInt(&reply->json, "seed", (int64_t)(seed >> 1));
    // The daily board is an ordinary board named after the date, and the first score submitted to
    // it creates it.
    JsonWriter_KeyString(&reply->json, "board", ("gunluk-" + day).c_str());
}

static void Summary(YerelRequest* request, YerelReply* reply) {
    YerelGame& game = Yerel_Game(request);
    int64_t scores = 0, rooms = 0, online = 0;
    // Counts score entries across all of this game's boards.
    for (auto& [name, board] : game.boards) scores += (int64_t)board.scores.size();
    // Counts every room of this game held on the server, whatever its status.
    for (auto& [id, room] : request->server->rooms) rooms += room.game == request->game ? 1 : 0;
    for (auto& [id, player] : game.players)
        online += request->now - request->server->users[id].last_seen < 2 * REPORT_SECONDS ? 1 : 0;
    JsonWriter* out = &reply->json;
    JsonWriter_KeyInt(out, "players", (int64_t)game.players.size());
    JsonWriter_KeyInt(out, "online", online);
    JsonWriter_KeyInt(out, "scores", scores);
    JsonWriter_KeyInt(out, "matches", rooms);
}

// ---- counters ----

static int ReadCounters(YerelRequest* request, YerelReply* reply, const char* key, int* total) {
    // A missing or null key is accepted and adds nothing. Each entry adds one to *total, so "add"
    // and "max" together share the per-request cap. Nothing is changed until both objects pass
    // validation.
    const JsonValue* object = Json_Get(request->body, key);
    if (!object || Json_IsNull(object)) return 1;
    if (Json_Type(object) != JSON_OBJECT) {
        Yerel_Fail(reply, 400, std::string("\"") + key + "\" bir nesne olmalı");
        return 0;
    }
    for (const JsonValue* item = Json_First(object); item; item = Json_Next(item)) {
        // The comma expression fails the reply and then returns 0.
        if (!NameOk(item->key)) return Yerel_Fail(reply, 400, "Sayacın adı boş"), 0;
        if (Json_Type(item) != JSON_NUMBER || !item->is_integer)
            return Yerel_Fail(reply, 400, "Sayaçların değeri tamsayı olmalı"), 0;
        (*total)++;
    }
    return 1;
}

// Clamps at the int64 limits instead of wrapping. For example, INT64_MAX − 5 plus 10 gives
// INT64_MAX.
static int64_t SaturatingAdd(int64_t a, int64_t b) {
    if (b > 0 && a > INT64_MAX - b) return INT64_MAX;
    if (b < 0 && a < INT64_MIN - b) return INT64_MIN;
    return a + b;
}

// Writes counters in map order, which is sorted by name.
static void WriteCounterObject(JsonWriter* out, const std::map<std::string, int64_t>& counters) {
    JsonWriter_BeginObject(out);
    for (auto& [name, value] : counters) JsonWriter_KeyInt(out, name.c_str(), value);
    JsonWriter_EndObject(out);
}

static void UpdateStats(YerelRequest* request, YerelReply* reply) {
    int total = 0;
    if (!ReadCounters(request, reply, "add", &total) || !ReadCounters(request, reply, "max", &total)) return;
    if (total == 0) return Yerel_Fail(reply, 400, "Sayaç yok");
    if (total > MAX_COUNTERS) return Yerel_Fail(reply, 400, "Bir istekte en çok 50 sayaç");
    auto& counters = Yerel_Player(request).counters;
    std::set<std::string> fresh;
    // A name that appears under both "add" and "max" is counted once as new.
    for (const char* key : {"add", "max"})
        for (const JsonValue* item = Json_First(Json_Get(request->body, key)); item; item = Json_Next(item))
            if (!counters.count(item->key)) fresh.insert(item->key);
    if (counters.size() + fresh.size() > YEREL_MAX_COUNTERS)
        return Yerel_Fail(reply, 403, "Sayaç sınırı doldu: bir oyuncu bir oyunda en çok " + std::to_string((int)YEREL_MAX_COUNTERS) +
                                          " sayaç tutar");
    // "add" is applied before "max". For a name in both, the maximum is compared against the new
    // sum: a counter at 3 with add 4 becomes 7, and a max of 5 then leaves it at 7.
    for (const JsonValue* item = Json_First(Json_Get(request->body, "add")); item; item = Json_Next(item))
        counters[item->key] = SaturatingAdd(counters[item->key], item->integer);
    for (const JsonValue* item = Json_First(Json_Get(request->body, "max")); item; item = Json_Next(item)) {
        auto found = counters.find(item->key);
        // A missing counter is created with the given value, even when that value is negative.
        if (found == counters.end() || found->second < item->integer) counters[item->key] = item->integer;
    }
    JsonWriter_Key(&reply->json, "stats");
    WriteCounterObject(&reply->json, counters);
}

static void Stats(YerelRequest* request, YerelReply* reply) {
    std::map<std::string, int64_t> totals;
    for (auto& [id, player] : Yerel_Game(request).players)
        for (auto& [name, value] : player.counters) totals[name] = SaturatingAdd(totals[name], value);
    JsonWriter_Key(&reply->json, "stats");
    WriteCounterObject(&reply->json, totals);
    if (request->user) {
        JsonWriter_Key(&reply->json, "mine");
        WriteCounterObject(&reply->json, Yerel_Player(request).counters);
    }
}

static void Playing(YerelRequest* request, YerelReply* reply) {
    bool end = false;
    Yerel_BodyBool(request, reply, "end", &end);
    // Clearing last_seen to 0 ends the session as Summary and Friends judge it, since both compare
    // last_seen with the request time.
    if (end) request->user->last_seen = 0;
    // Called only for its effect of registering the player in this game. Summary counts registered
    // players, and so does the online figure.
    Yerel_Player(request);  // the game knows the player from now on
    // Tells the client how many seconds to wait before its next report.
    JsonWriter_KeyInt(&reply->json, "next", REPORT_SECONDS);
}

static void ServerInfo(YerelRequest* request, YerelReply* reply) {
    JsonWriter* out = &reply->json;
    JsonWriter_KeyString(out, "name", "kestrune-yerel");
    JsonWriter_KeyInt(out, "version", 1);
    JsonWriter_KeyString(out, "time", Yerel_Iso(request->now).c_str());
    // At most 16 engine names are collected.
    const char* names[16];
    int count = Engine_Names(names, 16);
    JsonWriter_Key(out, "engines");
    JsonWriter_BeginArray(out);
    for (int i = 0; i < count; i++) JsonWriter_String(out, names[i]);
    JsonWriter_EndArray(out);
}

// Each row gives a method, a path, a flag value the router interprets, and a handler. The all-null
// row ends the table.
const YerelRouteEntry kPlayerRoutes[] = {
    {"POST", "oyun/ilerleme", 1, Progress},
    {"GET", "oyun/basarimlar", 0, Achievements},
    {"POST", "oyun/skor", 1, SubmitScore},
    {"GET", "oyun/skorlar", 2, Scores},
    {"GET", "oyun/tablolar", 0, Boards},
    {"GET", "oyun/gunluk", 0, Daily},
    {"GET", "oyun/ozet", 0, Summary},
    {"POST", "oyun/istatistik", 1, UpdateStats},
    {"GET", "oyun/istatistik", 0, Stats},
    {"POST", "oyun/oynuyor", 1, Playing},
    {"GET", "oyun/sunucu", 0, ServerInfo},
    {nullptr, nullptr, 0, nullptr},
};
