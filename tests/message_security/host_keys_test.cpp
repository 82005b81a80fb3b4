/*
 * Follows host keys from their generation through files and printed text to signature checks, and
 * tests the tokens that carry them. A token is a magic word, a type word and the key; in a key
 * file the key's length stands between the type and the key. Generated tokens are recorded in the
 * two local key files, which sec_read_host_keys turns into typed keys, while keys of other nodes
 * are looked up by name in the host list. Many error cases depend on which of these files exist at
 * that moment, so their order matters.
 */
#include "tests/message_security/fixtures.h"

namespace qz::test {
namespace {

// The bytes go to the open descriptor, while the path is passed along as a name: a test below
// pairs made-up names with device files.
int record_in(const char* path, const Token& key) {
    const int fd = open(path, O_WRONLY | O_CREAT, 0600);
    const int status = sec__record_hostid_token(key.token, path, fd);
    close(fd);
    return status;
}

TEST(HostKeys, OfOneNodeVerifyItsSignatureOnAnother) {
    Token prv, pub;
    ASSERT_EQ(sec_generate_rsa_localhost_token(0x2002, &prv.token, &pub.token), 0);
    // Eight bytes of header and a private blob of 259: one byte for the kind, two for the size in
    // bits, and 128 each for the modulus and the private exponent.
    EXPECT_EQ(prv.token->length, 267);
    ASSERT_EQ(record_in(private_key_file, prv), 0);
    ASSERT_EQ(record_in(public_key_file, pub), 0);
    // Hexadecimal 85 is 133: three leading bytes, a modulus of 128, and two for the exponent.
    // Dropping 8 bytes removes the token's own header, which the file spells out with the length
    // added.
    EXPECT_EQ(read_file(public_key_file), from_hex("c5ec0001 00002002 00000085") + pub.text().substr(8));
    Key own_private, own_public;
    Out signature;
    // An empty name means this node, as a null pointer does in a later test. Only then may the
    // private key be asked for.
    ASSERT_EQ(sec_read_host_keys("", &own_private, &own_public), 0);
    EXPECT_EQ(own_private.type, SEC_C_KEYTYPE_RSA1024_SHA);
    EXPECT_EQ(own_private.version, 0);
    ASSERT_EQ(sec_sign_message(&own_private, In{sample}, &signature), 0);
    char *hex = nullptr, *method = nullptr;
    ASSERT_EQ(sec_print_localhost_token(&hex, &method), 0);
    EXPECT_EQ(hex, own_public.hex());
    EXPECT_STREQ(method, "rsa1024");

    // Only the printed key and the signature travel.
    mount_small_file_system("/var/qz/cfg", 1 << 20);
    // The list has to exist before a peer can be found in it, but it may be empty.
    write_file(host_list, "");
    Token typed_in;
    Key peer;
    ASSERT_EQ(sec_set_host_token(hex, 0x2002, &typed_in.token), 0);
    ASSERT_EQ(sec_store_host_token("first.node", typed_in.token), 0);
    ASSERT_EQ(sec_read_host_keys("first.node", nullptr, &peer), 0);
    EXPECT_EQ(sec_verify_message(&peer, In{sample}, &signature), 0);
    free(hex);
    free(method);
}

TEST(HostKeys, FilesAreChecked) {
    // Bytes after the key are ignored. The 11-byte file is one short of the 12-byte header, the
    // 14-byte file holds two of the three key bytes it announces, and the last one announces a
    // huge key and holds none.
    const struct {
        std::string file;
        int status;
    } cases[] = {
        {host_key_file("key", 0x800) + "ignored", 0}, {host_key_file("key", 0x300), 21},
        {"x" + host_key_file("key").substr(1), 21},   {host_key_file("").substr(0, 11), 21},
        {host_key_file("key").substr(0, 14), 21},     {word(0xc5ec0001) + word(0x2001) + word(0xffffffff), 21},
    };
    for (const auto& c : cases) {
        write_file(public_key_file, c.file);
        Token read;
        EXPECT_EQ(sec_get_localhost_token(2, &read.token), c.status) << to_hex(c.file);
        // The expected token has no length word, and a refused file leaves the token null.
        EXPECT_EQ(read.text(), c.status == 0 ? token_of("key", 0x800) : "no token");
    }
    Token none;
    EXPECT_THAT(sec_get_localhost_token(3, &none.token), BadHostArgument("sec_get_localhost_token", 1));
}

TEST(HostKeys, FailuresNameTheFileAndHandOutNothing) {
    Key prv, pub;
    EXPECT_THAT(sec_read_host_keys(nullptr, nullptr, nullptr), BadArgument("sec_read_host_keys", 3));
    EXPECT_THAT(sec_read_host_keys("peer", &prv, &pub), BadArgument("sec_read_host_keys", 2));
    EXPECT_THAT(sec_read_host_keys("peer", nullptr, &pub), Fails(37, "2645-545"));
    EXPECT_THAT(sec_read_host_keys(nullptr, &prv, &pub), Fails(37, "2650-539"));
    // With an empty list the peer's failure changes from a missing file to an unknown name. With
    // only the public file present, the local read now fails on the private one.
    write_file(host_list, "");
    write_file(public_key_file, host_key_file("key"));
    EXPECT_THAT(sec_read_host_keys("peer", nullptr, &pub), Fails(16, "2650-547", "name: peer\n"));
    EXPECT_THAT(sec_read_host_keys(nullptr, &prv, &pub), Fails(37, "2650-542"));
    {
        // The lock is held only within this block, so the steps after it can use the list again.
        const File held = foreign_lock(host_list);
        EXPECT_THAT(sec_read_host_keys("peer", nullptr, &pub), Fails(30, "2650-546"));
    }
    write_file(private_key_file, host_key_file("key"));
    chmod(private_key_file, 0);
    // Root would read the file in spite of its mode 0. The privileges go last because the steps
    // before create files and change modes.
    lose_privileges();
    EXPECT_THAT(sec_read_host_keys(nullptr, &prv, &pub), Fails(36, "2650-541"));
    // Checked once at the end, this covers each failure above: none of them left a part of a key
    // behind.
    EXPECT_TRUE(is_zero(prv) && is_zero(pub));
}

TEST(HostKeys, WriterReportsItsFirstFailure) {
    const In token{token_of("")};
    // Writing to /dev/full fails for lack of space, so the write itself is reported. /dev/null
    // takes the bytes but cannot be synchronized, which brings the failure to fdatasync.
    const int full = open("/dev/full", O_WRONLY), sink = open("/dev/null", O_WRONLY);
    EXPECT_THAT(sec__record_hostid_token(token, "full", full), Fails(21, "2650-960"));
    EXPECT_THAT(sec__record_hostid_token(token, "sink", sink), Fails(23, "2650-953", "fdatasync"));
}

TEST(HostKeys, PublicBlobFollowsFromASoundPrivateOne) {
    const std::string blob = from_hex(rsa512.private_key);
    const auto* prv = reinterpret_cast<const unsigned char*>(blob.data());
    unsigned char* pub = nullptr;
    int length = 0;
    // A private blob of 512 bits takes 3 + 64 + 64 = 131 bytes. Zero bits are blamed on the first
    // argument, and a length of 130 on the third.
    EXPECT_THAT(sec__create_rsa_public_key(0, prv, 131, &pub, &length), BadHostArgument("rsa_public_key", 1, 23));
    EXPECT_THAT(sec__create_rsa_public_key(512, prv, 130, &pub, &length), BadHostArgument("rsa_public_key", 3, 23));
    EXPECT_THAT(sec__create_rsa_private_key(511, &pub, &length), Fails(23, "2650-953", "function: -5\n"));
    ASSERT_EQ(sec__create_rsa_public_key(512, prv, 131, &pub, &length), 0);
    EXPECT_EQ(to_hex(pub, length), rsa512.public_key);
    free(pub);

    unsigned char* made = nullptr;
    int made_length = 0;
    EXPECT_THAT(sec__create_localhost_hostids(0x100), BadHostArgument("sec__create_localhost_hostids(2)", 1, 23));
    ASSERT_EQ(sec__create_localhost_hostids(0x2001, &made, &made_length, &pub, &length), 0);
    EXPECT_EQ(made_length, 131);
    // Behind the three leading bytes of the private blob lies the modulus of 64 bytes. The public
    // blob must repeat it and add the exponent 3, written as length 1 and value 3.
    EXPECT_EQ(to_hex(pub, length), "120200" + to_hex(made + 3, 64) + "0103");
    free(made);
    free(pub);
}

TEST(HostTokens, AreMadeParsedAndPrinted) {
    Token created, spelled, empty;
    // The key is given with its length and may hold any bytes. The hexadecimal spelling below, in
    // mixed case, must lead to the same token.
    EXPECT_EQ(sec_create_host_token("host", 2, "\x01\xff", 0x100, &created.token), 0);
    EXPECT_EQ(to_hex(created.text()), "c5ec00010000010001ff");
    EXPECT_EQ(sec_set_host_token("01Ff", 0x100, &spelled.token), 0);
    EXPECT_EQ(spelled.text(), created.text());
    EXPECT_EQ(sec_set_host_token("", 0x2001, &empty.token), 0);
    EXPECT_EQ(empty.text(), token_of(""));

    char *hex, *method;
    ASSERT_EQ(sec_print_host_token(created.token, &hex, &method), 0);
    EXPECT_STREQ(hex, "01ff");
    // Type 0x100 has no method name to print, so a question mark takes its place.
    EXPECT_STREQ(method, "?");
    free(hex);
    free(method);

    sec_host_token_t parsed;
    int length;
    // The length returned is that of the key alone, without the two header words.
    ASSERT_EQ(sec_parse_host_token(In{token_of("a key")}, &length, &parsed), 0);
    EXPECT_EQ(parsed->sht_magic, 0xc5ec0001);
    EXPECT_EQ(parsed->sht_type, 0x2001U);
    EXPECT_EQ(bytes(parsed->sht_key, length), "a key");
    sec_release_parsed_token(&parsed);
    EXPECT_EQ(parsed, nullptr);
}

TEST(HostTokens, CheckTheirArguments) {
    Token none;
    // The length is far beyond the text behind it, so a call must refuse it by size alone.
    // Printing would need two digits for each byte, more than an int can count.
    sec_buffer_s huge{INT32_MAX, const_cast<char*>("a header")};
    sec_buffer_t occupied = &huge;
    sec_host_token_t parsed;
    char* text;
    int length;
    EXPECT_THAT(sec_create_host_token("h", 1, "k", 0x2003, &none.token), BadHostArgument("sec_create_host_token", 4));
    EXPECT_THAT(sec_create_host_token("h", INT32_MAX, "k", 0x100, &none.token), Fails(6, "2650-952"));
    EXPECT_THAT(sec_print_host_token(&huge, &text, &text), Fails(6, "2650-952"));
    // An odd number of digits has a status of its own, 31. "0x" is even but x is no digit, so it
    // gets the general 4.
    EXPECT_THAT(sec_set_host_token("abc", 0x100, &none.token), BadHostArgument("sec_set_host_token", 1, 31));
    EXPECT_THAT(sec_set_host_token("0x", 0x100, &none.token), BadHostArgument("sec_set_host_token", 1));
    EXPECT_THAT(sec_get_host_token("h", &occupied), BadHostArgument("sec_get_host_token", 2));
    EXPECT_THAT(sec_parse_host_token(In{"\xc5\xec\1\2" + word(0x2001)}, &length, &parsed),
                BadHostArgument("sec_parse_host_token", 1));
    // The variable was not initialized, so the null shows that a failed parse sets it.
    EXPECT_EQ(parsed, nullptr);
    EXPECT_EQ(none.token, nullptr);

    // A token that the place holds is not released: releasing this one would wipe a constant and free the stack.
    ASSERT_EQ(sec_set_host_token("01ff", 0x100, &occupied), 0);
    Token spelled;
    // The new token replaced the pointer to the stack buffer, and handing it to this holder gets
    // it released at the end of the test.
    spelled.token = occupied;
    EXPECT_EQ(spelled.text(), token_of("\x01\xff", 0x100));
}

}  // namespace
}  // namespace qz::test
