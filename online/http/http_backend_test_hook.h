#pragma once
// For tests only: trust one more certificate authority (PEM text) for TLS
// transfers started afterwards; null or empty removes it. Deliberately not a
// setting or an environment variable, so a shipped game never trusts it.
void HttpBackend_TrustTestAuthority(const char* pem);
