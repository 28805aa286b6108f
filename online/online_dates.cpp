// The two date forms the platform sends: the HTTP Date header (server clock)
// and ISO-8601 times inside replies.

#include <cmath>
#include <cstring>

#include "online/online_internal.h"

// Days from 1970-01-01 to the date, proleptic Gregorian calendar.
static int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    // Counts January and February as months 13 and 14 of the year before, so each year runs March
    // to February and its leap day comes last. 1970-01-01 becomes day 306 of 1969.
    year -= month <= 2;
    // Division rounds down for negative years, so each 400-year era holds exactly 146097 days.
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t year_of_era = year - era * 400;
    // Day of the March-based year. March gives (153*0+2)/5 = 0 and January gives (153*10+2)/5 =
    // 306, plus the day of the month minus one.
    int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // The constant makes 1970-01-01 return 0. For that date the year is 1969, the era 4 and the
    // year of era 369, so the day of era is 369*365 + 92 - 3 + 306 = 135080, and 4*146097 + 135080
    // = 719468.
    return era * 146097 + day_of_era - 719468;
}

// Exactly `count` digits at `text`; 0 when any is missing.
static int Digits(const char* text, int count, int* value) {
    // A NUL fails the digit test, so a short text stops the loop there. On failure `*value` is
    // left unchanged.
    int v = 0;
    for (int i = 0; i < count; i++) {
        if (text[i] < '0' || text[i] > '9') return 0;
        v = v * 10 + (text[i] - '0');
    }
    *value = v;
    return 1;
}

int Online_ParseHttpDate(const char* text, double* seconds) {
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    while (*text == ' ') text++;
    // "06 Nov 1994 08:49:37": 20 characters; what follows (the zone) is not read.
    for (int i = 0; i < 20; i++)
        if (!text[i]) return 0;
    int day, year, hour, minute, second, month = 0;
    if (!Digits(text, 2, &day) || text[2] != ' ' || text[6] != ' ') return 0;
    // Matches the case-sensitive three-letter English names. Month stays 0 when none matches.
    for (int m = 0; m < 12; m++)
        if (memcmp(text + 3, months + m * 3, 3) == 0) month = m + 1;
    if (!month) return 0;
    // For example, "06 Nov 1994 08:49:37" gives 9075 days, and 9075*86400 + 28800 + 2940 + 37 =
    // 784111777. Day and time fields are not range-checked here.
    if (!Digits(text + 7, 4, &year) || text[11] != ' ' || !Digits(text + 12, 2, &hour) || text[14] != ':' ||
        !Digits(text + 15, 2, &minute) || text[17] != ':' || !Digits(text + 18, 2, &second))
        return 0;
    *seconds = (double)(DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second);
    return 1;
}

int ParseIso(const char* text, double* seconds) {
    // The 19 characters of "YYYY-MM-DDTHH:MM:SS" must exist before the fixed fields are read.
    if (!text || strnlen(text, 19) < 19) return 0;
    int year, month, day, hour, minute, second;
    if (!Digits(text, 4, &year) || text[4] != '-' || !Digits(text + 5, 2, &month) || text[7] != '-' ||
        !Digits(text + 8, 2, &day) || (text[10] != 'T' && text[10] != ' ') || !Digits(text + 11, 2, &hour) ||
        text[13] != ':' || !Digits(text + 14, 2, &minute) || text[16] != ':' || !Digits(text + 17, 2, &second))
        return 0;
    // A second of 60 is let through for a leap second.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return 0;
    const char* at = text + 19;
    double fraction = 0;
    // At least one digit must follow the point. ".25" adds 0.2 and then 0.05.
    if (*at == '.') {
        at++;
        double scale = 0.1;
        if (*at < '0' || *at > '9') return 0;
        while (*at >= '0' && *at <= '9') {
            fraction += (*at - '0') * scale;
            scale *= 0.1;
            at++;
        }
    }
    // A time without a zone is read as UTC. The offset is subtracted: "12:00:00+02:30" or "+0230"
    // gives an offset of 9000, so 09:30 UTC.
    int offset = 0;
    if (*at == 'Z' || *at == 'z') {
        at++;
    } else if (*at == '+' || *at == '-') {
        int sign = *at == '-' ? -1 : 1;
        int zone_hours, zone_minutes;
        if (!Digits(at + 1, 2, &zone_hours)) return 0;
        at += 3;
        if (*at == ':') at++;
        if (!Digits(at, 2, &zone_minutes)) return 0;
        at += 2;
        offset = sign * (zone_hours * 3600 + zone_minutes * 60);
    }
    // Any text left after the zone rejects the whole string.
    if (*at) return 0;
    double value = (double)(DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second);
    *seconds = value + fraction - offset;
    return 1;
}
