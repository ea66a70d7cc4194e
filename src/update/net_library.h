#pragma once
// libcurl and OpenSSL's libcrypto are opened on first use instead of at program start: with the
// TLS, Kerberos, LDAP and other libraries they pull in they are some thirty shared objects whose
// loading and symbol binding came before main in every run (about a third of that time), while
// only the update check uses them.
//
// net_library.cpp defines each libcurl and libcrypto function this program calls, with the
// signature of their headers (a mismatch does not compile); the first call opens the library,
// initialises libcurl globally (CURL_GLOBAL_ALL) and every call goes on to the library's own
// function. A new call needs its line there (the link says so). When a library cannot be opened
// (logged once as an error) the calls fail the way the library reports failure: curl_easy_init
// and EVP_MD_CTX_new return null, the other calls an error code.
//
// Threads: any; each library is opened once, under a lock.
namespace zx::update {

// Ends libcurl's global state if libcurl was opened; called once at exit, after every transfer
// has ended. Opens nothing.
void ReleaseNetLibraries();

}  // namespace zx::update
