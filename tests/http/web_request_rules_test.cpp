// Request creation, validation, setters and delivery: everything that is
// decided before a byte reaches the network.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/http/web_request.h"
#include "tests/http/http_servers.h"

namespace {

using HttpRules = HttpTest;

struct MethodRuleCase {
    const char* given;
    const char* stored;
    const char* error;  // empty: valid
};

TEST_F(HttpRules, MethodsAreUpperCasedAndLimitedToTheSupportedSix) {
    const MethodRuleCase cases[] = {
        {"get", "GET", ""},
        {"Post", "POST", ""},
        {"put", "PUT", ""},
        {"delete", "DELETE", ""},
        {"PATCH", "PATCH", ""},
        {"head", "HEAD", ""},
        {"OPTIONS", "OPTIONS", "Desteklenmeyen yöntem: OPTIONS"},
        {"CONNECTS", "?", "Desteklenmeyen yöntem: ?"},
        {"", "", "Desteklenmeyen yöntem: "},
        {nullptr, "", "Desteklenmeyen yöntem: "},
    };
    for (const MethodRuleCase& c : cases) {
        WebRequest* request = WebRequest_Create(&app, c.given, "https://example.com/");
        ASSERT_NE(request, nullptr);
        EXPECT_STREQ(WebRequest_Method(request), c.stored) << (c.given ? c.given : "null");
        EXPECT_STREQ(WebRequest_Error(request), c.error) << (c.given ? c.given : "null");
    }
}

struct AddressCase {
    std::string given;
    const char* stored;  // the encoded address, or null when refused
    const char* error;
};

const char* const INSECURE = "Güvensiz adres: düz http yalnız bu makineye (127.0.0.1, localhost)";

TEST_F(HttpRules, AddressesAreCheckedInOrderAndEncoded) {
    const std::string longest = "https://a.example/" + std::string(8192 - 18, 'p');
    const AddressCase cases[] = {
        {"", nullptr, "Adres boş"},
        {longest, longest.c_str(), ""},
        {longest + "p", nullptr, "Adres çok uzun (en çok 8192 bayt)"},
        {"ftp://example.com/", nullptr, "Adres http:// ya da https:// ile başlamalı"},
        {"https:/example.com/", nullptr, "Adres http:// ya da https:// ile başlamalı"},
        {"HTTPS://Example.com/", "HTTPS://Example.com/", ""},
        {"https://exa\tmple.com/", nullptr, "Adreste denetim karakteri"},
        {"https://a.example/\x7f", nullptr, "Adreste denetim karakteri"},
        {"https://a.example\\x/", nullptr, "Adreste ters bölü"},
        {"https://a.example/\\\x01", nullptr, "Adreste ters bölü"},
        {"https:///path", nullptr, "Adreste sunucu yok"},
        {"https://?q=1", nullptr, "Adreste sunucu yok"},
        {"https://:443/", nullptr, "Adreste sunucu yok"},
        {"https://user@a.example/", nullptr, "Adreste kullanıcı bilgisi kabul edilmez"},
        {"https://[::1/", nullptr, "Adreste kapanmayan '['"},
        {"https://[::g]/", nullptr, "Adreste geçersiz IPv6"},
        {"https://[::1]x/", nullptr, "Adreste geçersiz sunucu"},
        {"https://[::1]:8443/", "https://[::1]:8443/", ""},
        {"https://a b.example/", nullptr, "Sunucu adında geçersiz karakter"},
        {"https://a.example:0/", nullptr, "Adreste geçersiz port"},
        {"https://a.example:65536/", nullptr, "Adreste geçersiz port"},
        {"https://a.example:/", nullptr, "Adreste geçersiz port"},
        {"https://a.example:000443/", nullptr, "Adreste geçersiz port"},
        {"https://a.example:8x/", nullptr, "Adreste geçersiz port"},
        {"https://a.example:65535/", "https://a.example:65535/", ""},
        {"http://127.0.0.1:00080/", "http://127.0.0.1:00080/", ""},
        {"http://LOCALHOST:8080/x", "http://LOCALHOST:8080/x", ""},
        {"http://[::1]/", "http://[::1]/", ""},
        {"http://127.0.0.2/", nullptr, INSECURE},
        {"http://example.com/", nullptr, INSECURE},
        {"https://a.example/a b/\xC3\xBC?q=\"x\"#fragment", "https://a.example/a%20b/%C3%BC?q=%22x%22", ""},
        {"https://a.example/%2F-._~!$&'()*+,;=:@/?%", "https://a.example/%2F-._~!$&'()*+,;=:@/?%", ""},
        {"https://a.example#only", "https://a.example", ""},
    };
    for (const AddressCase& c : cases) {
        WebRequest* request = WebRequest_Get(&app, c.given.c_str());
        ASSERT_NE(request, nullptr);
        EXPECT_STREQ(WebRequest_Error(request), c.error) << c.given;
        // A refused address is kept as given.
        EXPECT_STREQ(WebRequest_Url(request), c.stored ? c.stored : c.given.c_str()) << c.given;
    }
    WebRequest* null_address = WebRequest_Get(&app, nullptr);
    EXPECT_STREQ(WebRequest_Error(null_address), "Adres boş");
}

TEST_F(HttpRules, AnInvalidRequestFailsAtSendingAndIsDeliveredAtTheNextUpdate) {
    int calls = 0;
    WebRequest* request = WebRequest_Get(&app, "ftp://example.com/");
    WebRequest_SetCompleted(request, [](App*, WebRequest*, void* calls) { ++*(int*)calls; }, &calls);
    EXPECT_EQ(WebRequest_Send(request), 0);
    EXPECT_EQ(WebRequest_Result(request), WEBREQUEST_FAILED);
    EXPECT_STREQ(WebRequest_Error(request), "Adres http:// ya da https:// ile başlamalı");
    EXPECT_EQ(WebRequest_Send(request), 0);  // sent once only
    EXPECT_EQ(calls, 0);
    WebRequest_Update(&app);
    EXPECT_EQ(calls, 1);
    WebRequest_Update(&app);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(WebRequest_SentCount(&app), 0u);

    // A completion registered after delivery runs once more; null does not.
    WebRequest_SetCompleted(request, nullptr, nullptr);
    WebRequest_Update(&app);
    WebRequest_SetCompleted(request, [](App*, WebRequest*, void* calls) { ++*(int*)calls; }, &calls);
    WebRequest_Update(&app);
    WebRequest_Update(&app);
    EXPECT_EQ(calls, 2);
}

TEST_F(HttpRules, AHostNameTooLongToResolveFailsAtSending) {
    std::string address = "https://" + std::string(256, 'a') + "/";
    WebRequest* request = WebRequest_Get(&app, address.c_str());
    EXPECT_STREQ(WebRequest_Error(request), "");
    EXPECT_EQ(WebRequest_Send(request), 0);
    EXPECT_EQ(WebRequest_Result(request), WEBREQUEST_FAILED);
    EXPECT_STREQ(WebRequest_Error(request), "Adres çözümlenemedi");
}

TEST_F(HttpRules, NeverSentRequestsStayPending) {
    WebRequest* request = WebRequest_Get(&app, "https://example.com/");
    WebRequest_Update(&app);
    EXPECT_EQ(WebRequest_IsDone(request), 0);
    EXPECT_EQ(WebRequest_Result(request), WEBREQUEST_PENDING);
    EXPECT_STREQ(WebRequest_Text(request), "");
    uint64_t length = 7;
    EXPECT_STREQ((const char*)WebRequest_Data(request, &length), "");
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(WebRequest_GetResponseHeader(request, "Content-Type"), nullptr);
}

TEST_F(HttpRules, NullArgumentsGiveNeutralAnswers) {
    EXPECT_EQ(WebRequest_Create(nullptr, "GET", "https://example.com/"), nullptr);
    EXPECT_EQ(WebRequest_Result(nullptr), WEBREQUEST_FAILED);
    EXPECT_STREQ(WebRequest_Error(nullptr), "Geçersiz istek");
    EXPECT_STREQ(WebRequest_Url(nullptr), "");
    EXPECT_STREQ(WebRequest_Method(nullptr), "");
    EXPECT_STREQ(WebRequest_Text(nullptr), "");
    EXPECT_EQ(WebRequest_Send(nullptr), 0);
    EXPECT_EQ(WebRequest_SentCount(nullptr), 0u);
    WebRequest_Dispose(nullptr);
    WebRequest_Abort(nullptr);
    WebRequest_Update(nullptr);
    WebRequest_Update(&app);  // no registry yet
}

struct HeaderCase {
    std::string name;
    std::string value;
    int accepted;
};

TEST_F(HttpRules, RequestHeadersFollowTheNameValueAndLengthRules) {
    const HeaderCase cases[] = {
        {"Accept", "text/plain", 1},
        {"X-Tab", "a\tb", 1},
        {"X-Empty", "", 1},
        {"X-Symbols!#$%&'*+-.^_`|~", "v", 1},
        {"", "v", 0},
        {"Bad Name", "v", 0},
        {"Bad:Name", "v", 0},
        {"X-Control", "a\x01", 0},
        {"X-Newline", "a\r\nInjected: 1", 0},
        {"X-Delete", "a\x7f", 0},
        {"X-Utf8", "\xC3\xBC", 0},
        {"Host", "example.com", 0},
        {"cookie", "a=1", 0},
        {"Sec-Fetch-Mode", "cors", 0},
        {"PROXY-Authorization", "x", 0},
        {"Transfer-Encoding", "chunked", 0},
        {"User-Agent", "other", 0},
        {std::string(256, 'n'), "v", 1},
        {std::string(257, 'n'), "v", 0},
        {"X-Long", std::string(8192, 'v'), 1},
        {"X-Longer", std::string(8193, 'v'), 0},
    };
    WebRequest* request = WebRequest_Get(&app, "https://example.com/");
    for (const HeaderCase& c : cases) {
        EXPECT_EQ(WebRequest_SetRequestHeader(request, c.name.c_str(), c.value.c_str()), c.accepted)
            << c.name.substr(0, 40);
    }
    EXPECT_EQ(WebRequest_SetRequestHeader(request, "X-Null", nullptr), 0);
    EXPECT_EQ(WebRequest_SetRequestHeader(request, nullptr, "v"), 0);
    EXPECT_EQ(WebRequest_SetRequestHeader(nullptr, "X-A", "v"), 0);
}

TEST_F(HttpRules, BodiesAreRefusedWhereTheyCannotBeSent) {
    WebRequest* get = WebRequest_Get(&app, "https://example.com/");
    EXPECT_EQ(WebRequest_SetBody(get, "x", 1, nullptr), 0);
    WebRequest* put = WebRequest_Create(&app, "PUT", "https://example.com/");
    EXPECT_EQ(WebRequest_SetBody(put, nullptr, 1, nullptr), 0);
    EXPECT_EQ(WebRequest_SetBody(put, "x", (uint64_t)WEBREQUEST_MAX_BODY + 1, nullptr), 0);
    EXPECT_EQ(WebRequest_SetBody(put, "x", 1, "bad\x01type"), 0);
    EXPECT_EQ(WebRequest_SetBody(put, "x", 1, "text/plain"), 1);
    EXPECT_EQ(WebRequest_SetBody(put, nullptr, 0, nullptr), 1);  // removes it

    // A post keeps its address error but still gets its header and body.
    WebRequest* post = WebRequest_Post(&app, "ftp://example.com/", "{}", nullptr);
    EXPECT_STREQ(WebRequest_Error(post), "Adres http:// ya da https:// ile başlamalı");
    WebRequest* bad_type = WebRequest_Post(&app, "https://example.com/", "{}", "bad\ntype");
    EXPECT_STREQ(WebRequest_Error(bad_type), "Gövde ya da Content-Type geçersiz");
    EXPECT_EQ(WebRequest_Send(bad_type), 0);
}

// Disposes its own request inside the completion; the other request of the
// same update must still be delivered, and nothing is read after freeing.
TEST_F(HttpRules, ARequestDisposedInItsCompletionIsFreedAfterTheLoop) {
    struct Seen {
        int first = 0;
        int second = 0;
    } seen;
    WebRequest* first = WebRequest_Get(&app, "ftp://a/");
    WebRequest* second = WebRequest_Get(&app, "ftp://b/");
    WebRequest_SetCompleted(first, [](App*, WebRequest* request, void* seen) {
        ((Seen*)seen)->first++;
        WebRequest_Dispose(request);
        WebRequest_Dispose(request);
    }, &seen);
    WebRequest_SetCompleted(second, [](App* app, WebRequest*, void* seen) {
        ((Seen*)seen)->second++;
        WebRequest_Update(app);  // nested: does nothing
    }, &seen);
    WebRequest_Send(first);
    WebRequest_Send(second);
    WebRequest_Update(&app);
    EXPECT_EQ(seen.first, 1);
    EXPECT_EQ(seen.second, 1);
    WebRequest_Update(&app);
    EXPECT_EQ(seen.second, 1);
    WebRequest_Dispose(second);
}

}  // namespace
