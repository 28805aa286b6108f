// Transfers over TLS: certificate checks with their texts, and the redirect
// policy (which only https follows).
#include <gtest/gtest.h>

#include <string>

#include "online/http/web_request.h"
#include "tests/http/http_servers.h"

namespace {

using HttpTls = HttpTest;

struct CertificateCase {
    TlsCertificate certificate;
    const char* error;  // empty: accepted
};

TEST_F(HttpTls, CertificatesAreCheckedAndTheirFaultsNamed) {
    const CertificateCase cases[] = {
        {TLS_VALID, ""},
        {TLS_EXPIRED, "Güvenli bağlantı kurulamadı: sertifikanın süresi geçmiş"},
        {TLS_OTHER_NAME, "Güvenli bağlantı kurulamadı: sertifika bu adrese ait değil"},
        // Both faults: the name is reported.
        {TLS_EXPIRED_OTHER_NAME, "Güvenli bağlantı kurulamadı: sertifika bu adrese ait değil"},
        {TLS_SELF_SIGNED, "Güvenli bağlantı kurulamadı: sertifikayı tanınmayan bir kurum vermiş"},
    };
    for (const CertificateCase& c : cases) {
        WebRequest* request = Run(WebRequest_Get(&app, TlsServer(c.certificate).Url("/echo", true).c_str()));
        EXPECT_STREQ(WebRequest_Error(request), c.error) << "certificate " << c.certificate;
        EXPECT_EQ(WebRequest_Result(request), c.error[0] ? WEBREQUEST_FAILED : WEBREQUEST_SUCCESS);
    }
    // The valid certificate also names localhost.
    std::string named = "https://localhost:" + std::to_string(TlsServer(TLS_VALID).port) + "/echo";
    WebRequest* request = Run(WebRequest_Get(&app, named.c_str()));
    EXPECT_EQ(WebRequest_Result(request), WEBREQUEST_SUCCESS) << WebRequest_Error(request);
}

struct RedirectCase {
    const char* path;
    int32_t limit;
    uint32_t status;     // of the last answer; 0 when failed
    const char* error;
};

TEST_F(HttpTls, RedirectsFollowTheLimitAndStayOnHttps) {
    const char* const cannot_follow = "Yönlendirme izlenemedi";
    const RedirectCase cases[] = {
        {"/hop/1", 1, 200, ""},
        {"/hop/2", 1, 0, cannot_follow},
        {"/hop/1", 0, 302, ""},           // a limit of 0 hands the redirect back
        {"/hop/10", -1, 200, ""},         // the default follows up to 10
        {"/hop/11", -1, 0, cannot_follow},
        {"/to-http", 5, 0, cannot_follow},  // never from https to http
    };
    for (const RedirectCase& c : cases) {
        WebRequest* request = WebRequest_Get(&app, TlsServer(TLS_VALID).Url(c.path, true).c_str());
        WebRequest_SetRedirectLimit(request, c.limit);
        Run(request);
        EXPECT_STREQ(WebRequest_Error(request), c.error) << c.path << " limit " << c.limit;
        EXPECT_EQ(WebRequest_ResponseCode(request), c.status) << c.path << " limit " << c.limit;
        if (c.status == 200) {
            EXPECT_STREQ(WebRequest_Text(request), "arrived");
            // Only the last answer's headers are kept.
            EXPECT_EQ(WebRequest_GetResponseHeader(request, "Location"), nullptr);
        }
    }
}

}  // namespace
