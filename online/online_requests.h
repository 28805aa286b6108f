#pragma once
// The platform's requests, match rooms and watches. Every request returns a
// call handle at once (null only without a context or memory) and sends
// nothing itself: the frame step does. Refused arguments give a call that is
// already finished with result 5 and a Turkish text. Release every handle
// with OnlineCall_Release.

#include <cstdint>

struct App;
struct OnlineCall;
struct OnlineWatch;
struct JsonValue;

struct OnlineScore {
    const char* board;  // required
    int64_t score;
    int32_t ascending;  // nonzero: lower scores rank higher
    const char* title;  // null: not sent
    const char* extra;
    const char* date;
    int64_t seed;
    int32_t has_seed;   // the seed is sent only with this set
};

struct OnlineCounter {
    const char* name;
    int64_t value;
};

// Null options mean every default.
struct OnlineMatchOptions {
    int32_t max_players;  // 0 or less: 2
    int32_t min_players;  // 0 or less: the room size
    int32_t is_public;
    const char* mode;     // null: not sent
    const char* state;    // JSON, classic matches only
    int32_t turn_hours;   // classic matches only, sent when above 0
    const char* engine;   // names the platform's rules: a server-run match
};

enum OnlineScoreScope : int32_t { ONLINE_SCORES_GLOBAL = 0, ONLINE_SCORES_FRIENDS = 1, ONLINE_SCORES_AROUND = 2 };

// ---- player, progress, scores, counters ----
OnlineCall* Online_GetMe(App* app);
OnlineCall* Online_SetProgress(App* app, int progress);
OnlineCall* Online_UnlockAchievement(App* app, const char* name);
OnlineCall* Online_UnlockAchievements(App* app, const char* const* names, int count);
OnlineCall* Online_GetAchievements(App* app);
OnlineCall* Online_SubmitScore(App* app, const OnlineScore* score);
OnlineCall* Online_GetScores(App* app, const char* board, int scope, int limit);
OnlineCall* Online_GetBoards(App* app);
OnlineCall* Online_GetDaily(App* app);
OnlineCall* Online_GetSummary(App* app);
OnlineCall* Online_UpdateStats(App* app, const OnlineCounter* add, int add_count, const OnlineCounter* max,
                               int max_count);
OnlineCall* Online_GetStats(App* app);

// ---- cloud saves: slots 0 to 9, at most 1 MiB each ----
OnlineCall* Online_ListSaves(App* app);
OnlineCall* Online_LoadSave(App* app, int slot);
OnlineCall* Online_WriteSave(App* app, int slot, const void* data, uint64_t size, int64_t base_revision,
                             const char* label, int force);
OnlineCall* Online_DeleteSave(App* app, int slot);
OnlineCall* Online_GetSaveHistory(App* app, int slot);
OnlineCall* Online_RestoreSave(App* app, int slot, int64_t history_id);

// ---- match rooms and turn-based matches ----
OnlineCall* Online_CreateMatch(App* app, const OnlineMatchOptions* options);
OnlineCall* Online_JoinMatchByCode(App* app, const char* code);
OnlineCall* Online_JoinMatch(App* app, int64_t match_id);
OnlineCall* Online_InviteToMatch(App* app, int64_t match_id, int64_t user_id);
OnlineCall* Online_GetFriends(App* app);
OnlineCall* Online_GetMatches(App* app);
OnlineCall* Online_GetLobby(App* app);
OnlineCall* Online_StartMatch(App* app, int64_t match_id, const char* state_json);
OnlineCall* Online_GetMatch(App* app, int64_t match_id, int64_t known_version, int64_t since);
OnlineCall* Online_LeaveMatch(App* app, int64_t match_id);
OnlineCall* Online_Rematch(App* app, int64_t match_id);
// next_seat -1: not sent; state and end may be null.
OnlineCall* Online_SendMove(App* app, int64_t match_id, int turn_number, const char* move_json, const char* state_json,
                            int next_seat, const char* end_json);
// team 0..7, -1 no team, -2 unchanged; ready -1 unchanged, else nonzero is ready.
OnlineCall* Online_SetSeat(App* app, int64_t match_id, const char* data_json, int team, int ready);
// turn_number -1: not sent.
OnlineCall* Online_SendCommand(App* app, int64_t match_id, const char* command_json, int turn_number);
OnlineCall* Online_GetReplay(App* app, int64_t match_id);
OnlineCall* Online_GetServerInfo(App* app);

// ---- call handles (all accept null) ----
using OnlineCompletedFn = void (*)(App* app, OnlineCall* call, void* user_data);
int OnlineCall_IsDone(const OnlineCall* call);
uint32_t OnlineCall_Result(const OnlineCall* call);
uint32_t OnlineCall_StatusCode(const OnlineCall* call);
const char* OnlineCall_Error(const OnlineCall* call);
const JsonValue* OnlineCall_Json(const OnlineCall* call);
const uint8_t* OnlineCall_SaveData(const OnlineCall* call, uint64_t* size);
void OnlineCall_SetCompleted(OnlineCall* call, OnlineCompletedFn function, void* user_data);
void OnlineCall_Cancel(OnlineCall* call);
void OnlineCall_Release(OnlineCall* call);

// ---- watches: polled by the frame step on a schedule of their own ----
OnlineWatch* Online_WatchMatch(App* app, int64_t match_id);
OnlineWatch* Online_WatchMatches(App* app, int in_menu);
OnlineWatch* Online_WatchLobby(App* app);
int OnlineWatch_Changed(OnlineWatch* watch);
const JsonValue* OnlineWatch_Json(const OnlineWatch* watch);
int64_t OnlineWatch_Version(const OnlineWatch* watch);
int OnlineWatch_EventCount(const OnlineWatch* watch);
const JsonValue* OnlineWatch_Event(const OnlineWatch* watch, int index);
void OnlineWatch_ClearEvents(OnlineWatch* watch);
void OnlineWatch_Refresh(OnlineWatch* watch);
void OnlineWatch_SetInMenu(OnlineWatch* watch, int in_menu);
double OnlineWatch_SecondsLeft(const OnlineWatch* watch);
double OnlineWatch_NextPollIn(const OnlineWatch* watch);
uint32_t OnlineWatch_Result(const OnlineWatch* watch);
const char* OnlineWatch_Error(const OnlineWatch* watch);
void OnlineWatch_Stop(OnlineWatch* watch);

int64_t Online_RequestCount(App* app);
int64_t Online_RequestCountFor(App* app, const char* path);
double Online_BackoffSeconds(App* app);
double Online_SecondsUntil(App* app, const char* iso_time);
