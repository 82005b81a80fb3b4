// Client identities, within a process and between two.

#include <clocale>

#include "security/MAL/lib/context/token.h"
#include "tests/cluster_security/fixture.h"
#include "tests/support/allocations.h"
#include "tests/support/node.h"

namespace qz::test {
namespace {

using Names = std::vector<std::string>;

// The helpers here build identities in two ways, from a live context or from a packed block, and
// read one back as a plain list of names. Each builder ends the previous identity first, so a test
// can call them repeatedly. Two-process tests talk over line, with one whole message per send and
// per read.
class Identity : public Secured {
protected:
    // The files make al user 700 with primary group us. Group op lists al as a member, while other
    // lists only root. Mapping a@r to al must therefore yield us and op, in that order, and never
    // other.
    void SetUp() override {
        Secured::SetUp();
        write_node_id(0x1122334455667788);
        write_file("/etc/passwd", "root:x:0:0::/:\nal:x:700:700::/:\n");
        write_file("/etc/group", "root:x:0:\nus:x:700:\nop:x:701:al\nother:x:702:root\n");
        m1.name = "a@r";
        m1.mapped_name = "al";
    }

    // The result code is passed back unchecked, because some tests expect the call to fail.
    int from_context(qz_uint32_t flags = 0) {
        end(identity);
        return sec_create_id_context(&st, service, SEC_F_IDCTX_SECCTX | flags, context, &identity);
    }

    int from_block(std::string_view block, qz_uint32_t flags = 0) {
        end(identity);
        return sec_create_id_context(&st, service, SEC_F_IDCTX_CIDB | flags, sec_buffer_t{Hex{block}}, &identity);
    }

    // EXPECT is used since ASSERT needs a function that returns void. After a failure the test
    // goes on to compare the digits as well.
    std::string block_of(sec_token_t token, qz_uint32_t flags = 0) {
        EXPECT_EQ(sec_create_cidb(&st, flags, token, &out), 0);
        return taken_digits(out);
    }

    // The network name, the mapped name or "-", and the groups.
    Names known() {
        char *name, *mapped;
        // An empty list never equals an expected one, as those start with a name, so a failure
        // here shows up in the caller's comparison.
        if (sec_get_client_identity(&st, identity, &name, &mapped, nullptr) != 0) return {};
        Names names{name, mapped ? mapped : "-"};
        sec_release_name(name);
        sec_release_name(mapped);
        sec_buffer_s area[4], *groups;
        // The count has two units: it goes in as the size of the area in bytes and comes out as
        // the number of groups. For an identity without a mapping no groups follow, so the loop
        // relies on the call having replaced the byte size.
        qz_int32_t count = sizeof area;
        sec_get_client_groups(identity, area, &count, &groups);
        // Going through c_str() ends the name at its first zero byte, so a terminator counted in
        // the buffer does not reach the comparison.
        for (int i = 0; i < count; ++i) names.push_back(taken(groups[i]).c_str());
        return names;
    }

    // Runs both sides at once, each in a process of its own with one end of a socket.
    void converse(const std::function<void()>& client, const std::function<void()>& server) {
        int ends[2];
        // SOCK_SEQPACKET keeps message boundaries, so one read gives one whole message. With a
        // stream socket two sends could run together and next_message would return both.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
        File other{ends[1]};
        line.reset(ends[0]);
        Child child{[&] {
            line = std::move(other);
            client();
        }};
        // The parent must give up the child's end. Otherwise, if the child died early, the parent
        // would still hold a writer to its own socket and its read would wait instead of returning
        // 0.
        other.reset();
        server();
        // The child has its own memory, so a check that fails there can reach this process only
        // through the exit status.
        EXPECT_EQ(child.wait(), 0);
    }

    void send_out() {
        const std::string bytes = taken(out);
        EXPECT_TRUE(write_fully(line.fd(), bytes.data(), bytes.size()));
    }

    // A failed read gives -1, which max turns into 0, so an error looks like an empty message and
    // fails the caller's comparison. A message longer than 256 bytes would be cut off here.
    std::string next_message() {
        char bytes[256];
        return to_hex(bytes, std::max<ssize_t>(read(line.fd(), bytes, sizeof bytes), 0));
    }

    // The expected text may hold spaces for legibility; digits() brings it into the form of
    // to_hex. The received message is returned even when it differs, so the conversation continues
    // with what really came.
    std::string next_message(std::string_view expected) {
        const std::string message = next_message();
        EXPECT_EQ(message, digits(expected));
        return message;
    }

    // These are the two leading bytes of an identity block, the node id written by SetUp, and code
    // 1, which is the mechanism m1.
    const std::string head = "87 01 1122334455667788 00000001 ";
    // Bit 00400000 in the first word says that a mapping follows the name; blocks without one
    // carry 00000200. The length 0004 counts the bytes of "a@r" and its zero. It is built from
    // head, so it must be declared after it.
    const std::string with_mapping = head + "00400200 00000000 0004 61407200 ";
    File line;
};

}  // namespace

// Unlike the other tests, this one loads a separately built mechanism, whose proof of identity is
// the socket itself. The client runs in a child, the server in the test process.
TEST_F(Identity, TwoProcessesAuthenticateByTheirSocket) {
    // Code 7 from this record comes back as the 00000007 in the list that the client expects.
    configure("1 local 7 " QZ_BINARY_DIR "/lib/local_mechanism.mpm i\n");
    ASSERT_EQ(sec_login_as_service(&st, "svc", service), 0);
    // The kernel notes who connects, so the pair is made as that user.
    int ends[2];
    // An ordinary user's scratch node has only one user id, so there the names change places.
    if (seteuid(700) != 0) write_file("/etc/passwd", "al:x:0:700::/:\nroot:x:700:0::/:\n");
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
    // The credentials recorded when the pair was made stay as they are, so both processes can
    // continue as user 0 while the peer still counts as user 700.
    ASSERT_EQ(seteuid(0), 0);
    // After the fork each process holds both ends, so it keeps one and closes the other. The
    // socket has to be attached before the first token, and that call already fills context.
    const auto take_end = [&](int end) {
        line.reset(ends[end]);
        close(ends[1 - end]);
        ASSERT_EQ(sec_setup_socket(service, line.fd(), SEC_F_SOCKET_UNIX, socket_folder, &context), 0);
    };
    // The order mirrors the server's below: offer the methods, read the agreed list, send the
    // first token, then complete with the answer. A step left out on one side would leave the
    // other waiting in read.
    Child client{[&] {
        take_end(1);
        qz_uint32_t count;
        ASSERT_EQ(sec_get_auth_methods(&out, &count), 0);
        send_out();
        ASSERT_EQ(start(next_message("8101 00000007")), SEC_S_CONTINUE);
        send_out();
        EXPECT_EQ(complete(next_message()), 0);
        end(context);
    }};
    // This must come after the child is started, because it closes the end that the child needs.
    take_end(0);
    ASSERT_EQ(sec_reconcile_auth_methods(Hex{next_message()}, &out), 0);
    send_out();
    // The token is kept, as it is presented again below under other conditions.
    const std::string greeting = next_message();
    ASSERT_EQ(receive(greeting), 0);
    send_out();
    EXPECT_EQ(client.wait(), 0);

    ASSERT_EQ(from_context(), 0);
    // Group us comes from the primary group number 700 and op from its member list.
    EXPECT_EQ(known(), (Names{"al@localhost", "al", "us", "op"}));
    EXPECT_EQ(sec_user_valid(&st, identity, "al"), 0);
    EXPECT_EQ(sec_user_valid(&st, identity, "root"), SEC_S_ACCESS_ERR);
    const iovec nothing{};
    EXPECT_EQ(sec_sign_data_v(&st, context, 1, &nothing, &out), SEC_S_UNSUPPORTED);

    end(context);
    // The same token succeeded above, so only the absent socket can cause the refusal, and below
    // only the absent peer.
    EXPECT_EQ(receive(greeting), SEC_S_MPM_ERR) << "without a socket";
    use_bound_socket();
    EXPECT_EQ(receive(greeting), SEC_S_MPM_ERR) << "without a peer";
}

// The client makes four steps and the server three. The client's last step has an empty token, so
// nothing is sent for it, and the sealed message follows directly.
TEST_F(Identity, TwoProcessesExchangeSealAndSign) {
    char first[] = "foo", second[] = "bar";
    const iovec pieces[] = {{first, 3}, {second, 3}};
    const auto client = [&] {
        // In each step 1 means that more is to come and 0 that this side is done; the text is the
        // token to send.
        m1.steps = {{1, "A"}, {1, "B"}, {1, "C"}, {0, ""}};
        ASSERT_EQ(start("8101 00000001"), SEC_S_CONTINUE);
        send_out();
        // After the code 00000001 come a counter, a byte that is 01 while the sender still
        // continues, and the token, here 61 for "a". The server's third block has 00 there because
        // its step is {0, "c"}.
        ASSERT_EQ(complete(next_message("82 02 00000001 01 01 61")), SEC_S_CONTINUE);
        send_out();
        ASSERT_EQ(complete(next_message("82 02 00000001 02 01 62")), SEC_S_CONTINUE);
        send_out();
        ASSERT_EQ(complete(next_message("82 02 00000001 03 00 63")), 0);
        // The bytes 6869 are "hi". The scripted mechanism puts "sealed:" in front, which is the
        // 7365616c65643a that the server expects.
        ASSERT_EQ(sec_prepare_data(&st, context, SEC_F_ENCRYPT, Hex{"6869"}, &out), 0);
        send_out();
        // The two pieces are signed as if joined, so the signature is that of "foobar".
        ASSERT_EQ(sec_sign_data_v(&st, context, 2, pieces, &out), 0);
        send_out();
    };
    converse(client, [&] {
        std::string heard;
        m1.steps = {{1, "a"}, {1, "b"}, {0, "c"}};
        // The mechanism reports each incoming token here, so heard grows to "A", "AB" and "ABC".
        // The third call must therefore be the one that succeeds.
        m1.on_call = [&](auto, auto input) { heard += input; };
        for (const char* block : {"82 02 00000001 01 01 41", "82 02 00000001 02 01 42", "82 02 00000001 03 01 43"}) {
            const int rc = receive(next_message(block));
            EXPECT_EQ(rc, heard == "ABC" ? SEC_S_SUCCESS : SEC_S_CONTINUE);
            send_out();
        }
        // The callback refers to heard, which ends with this lambda, while the mechanism can still
        // be called afterwards.
        m1.on_call = nullptr;
        EXPECT_EQ(sec_process_data(&st, context, Hex{next_message("86 02 00000001 7365616c65643a 6869")}, &out), 0);
        EXPECT_EQ(taken(out), "hi");
        // The published FNV-1a hash of "foobar".
        EXPECT_EQ(sec_verify_data_v(&st, context, Hex{next_message("86 02 00000001 bf9cf968")}, 2, pieces), 0);
    });
}

TEST_F(Identity, ANamePassesBetweenCodeSets) {
    // Both locales are made before the fork, so each process finds them.
    const std::string latin = make_locale("C", "ISO-8859-1"), unicode = make_locale("C", "UTF-8");
    const auto writer = [&] {
        // The locale belongs to the whole process, which is why the two code sets need two
        // processes.
        ASSERT_TRUE(setlocale(LC_CTYPE, latin.c_str()));
        m1.name = "Zo\xeb";
        accept_client();
        ASSERT_EQ(sec_create_cidb(&st, 0, context, &out), 0);
        send_out();
    };
    converse(writer, [&] {
        ASSERT_TRUE(setlocale(LC_CTYPE, unicode.c_str()));
        // The one Latin-1 byte eb travels as the UTF-8 pair c3ab, so the length is 5: "Zo", two
        // bytes and the zero. Mapping is off because no such user exists here.
        ASSERT_EQ(from_block(next_message(head + "00000200 00000000 0005 5a6fc3ab00"), SEC_F_IDCTX_NO_MAP), 0);
        EXPECT_EQ(known(), (Names{"Zo\xc3\xab", "-"}));
    });
}

TEST_F(Identity, ComesFromThePlugin) {
    accept_client();
    char* name;
    // With its zero the name takes 300 bytes. For a smaller area the scripted mechanism answers
    // SEC_S_MEMORY_ERR with the length it needs, and the name must still arrive whole.
    m1.name = std::string(299, 'n');
    ASSERT_EQ(sec_get_client_identity(&st, context, &name, nullptr, &out), 0);
    EXPECT_EQ(name, m1.name);
    EXPECT_EQ(taken_digits(out), digits("83 02 00000001 4944"));
    sec_release_name(name);
    m1.id = "";
    EXPECT_EQ(failure(sec_get_client_identity(&st, context, &name, nullptr, &out)), Failure(22, 59));
    // The name itself was available, but when the id fails the caller must not be left with a
    // pointer to release.
    EXPECT_EQ(name, nullptr);
    // With its zero this makes 32768 bytes, one more than a signed 16-bit length can hold.
    m1.name = std::string(32767, 'n');
    EXPECT_EQ(failure(sec_create_cidb(&st, 0, context, &out)), Failure(7, 6));
    m1.name = "";
    EXPECT_EQ(failure(from_context()), Failure(22, 58));
    m1.name = "a@r";
    // The name a@r is fine, but the user it maps to is not in the password file.
    m1.mapped_name = "stranger";
    EXPECT_EQ(from_context(), SEC_S_IDENTITY_ERR);
    // Only the accepted context is still open, so the failed attempts to create an identity left
    // none behind.
    EXPECT_EQ(m1.contexts, 1);
}

TEST_F(Identity, IsNeverReadPastTheAreaThatThePluginHad) {
    accept_client();
    char* name;
    // The mechanism writes its answer properly and then reports a false length. Neither a negative
    // one nor 257 may be used for copying, whether the name or the id is asked for.
    for (const qz_int32_t length : {-1, 257}) {
        m1.false_length = length;
        EXPECT_EQ(failure(sec_get_client_identity(&st, context, &name, nullptr, nullptr)), Failure(23, 27));
        EXPECT_EQ(failure(sec_get_client_identity(&st, context, nullptr, nullptr, &out)), Failure(23, 27));
    }
    // This false length lies within the area, so it is believed: the name ends after 2 bytes
    // although the zero comes later.
    m1.false_length = 2;
    ASSERT_EQ(sec_get_client_identity(&st, context, &name, nullptr, nullptr), 0);
    EXPECT_STREQ(name, "a@");
    sec_release_name(name);
}

TEST_F(Identity, SkipsAGroupWithoutAName) {
    accept_client();
    ASSERT_EQ(from_context(), 0);
    // The first group, us, is emptied directly in the stored privileges. Listing and packing must
    // both pass over it, and the packed count must say 1, not 2.
    sec_release_buffer(&sec::as_context(identity)->privset.groups[0]);
    EXPECT_EQ(known(), (Names{"a@r", "al", "op"}));
    EXPECT_EQ(block_of(identity, SEC_F_CIDB_MAP), digits(with_mapping + "0003 616c00 00000001 0003 6f7000"));
}

TEST_F(Identity, NoEscapeTurnsOneNameIntoAnother) {
    const std::string named = head + "00000200 00000000 ";
    accept_client();
    // The first spells root with an escape, the second would end after root at a zero, the third
    // forges the mark for undecodable bytes, and the last is a longer spelling of <U+20AC>.
    // Accepting any of them would give one name two forms.
    for (const char* disguised : {"<U+0072>oot", "root<U+0000>x", "<U+FFFF><U+0191>root", "<U+000020AC>"}) {
        m1.name = disguised;
        EXPECT_EQ(failure(sec_create_cidb(&st, 0, context, &out)), Failure(26, 70)) << disguised;
    }
    // The forged mark is also refused on arrival. The length 000a is right, 3 + 2 + 4 + 1, so it
    // is the content that is rejected.
    EXPECT_EQ(failure(from_block(named + "000a efbfbf c691 726f6f7400")), Failure(26, 70));

    // What ASCII cannot show is still escaped, in both directions.
    for (const auto& [name, utf8] : {std::pair{"<U+20AC>", "0004 e282ac00"}, {"\x80", "0008 efbfbf c691 c280 00"}}) {
        m1.name = name;
        // The euro sign takes 3 bytes and a zero, hence 0004. The byte 80 becomes the mark efbfbf
        // c691, then c280 and a zero, hence 0008.
        EXPECT_EQ(block_of(context), digits(named + utf8));
        ASSERT_EQ(from_block(named + utf8, SEC_F_IDCTX_NO_MAP), 0);
        EXPECT_EQ(known(), (Names{name, "-"}));
    }
}

TEST_F(Identity, IsPackedAndCopiedOut) {
    ASSERT_EQ(receive("82 02 00000000 01 00"), 0);
    const std::string anonymous = block_of(context, SEC_F_CIDB_MAP);
    EXPECT_EQ(anonymous, digits("87 01 1122334455667788 00000000 00000000"));
    // With code 0 the block names nobody, and even a word with each bit set does not make the
    // reader look for a name.
    ASSERT_EQ(from_block("87 01 1122334455667788 00000000 ffffffff"), 0);
    EXPECT_EQ(failure(sec_get_client_identity(&st, identity, nullptr, nullptr, nullptr)), Failure(12, 11));
    EXPECT_EQ(failure(sec_user_valid(&st, identity, "al")), Failure(12, 26));
    end(context);

    accept_client();
    // After the name come al with its zero, the count of 2 groups, and us and op, each with its
    // own length.
    const std::string expected = digits(with_mapping + "0003 616c00 00000002 0003 757300 0003 6f7000");
    EXPECT_EQ(block_of(context, SEC_F_CIDB_MAP), expected);
    ASSERT_EQ(from_context(), 0);
    // The identity took its mapping when it was created and still packs al. The context asks the
    // mechanism again, gets an empty name, and packs length 0 with no groups.
    m1.mapped_name = "";
    EXPECT_EQ(block_of(identity, SEC_F_CIDB_MAP), expected);
    EXPECT_EQ(block_of(context, SEC_F_CIDB_MAP), digits(with_mapping + "0000"));

    sec_buffer_s area[2], *groups;
    // The area is one byte too small for two entries. The call fails but sets count to the bytes
    // needed, so a caller can allocate and try again.
    qz_int32_t count = sizeof area - 1;
    EXPECT_EQ(failure(sec_get_client_groups(identity, area, &count, &groups)), Failure(6, 55));
    EXPECT_EQ(count, sizeof area);
    // Groups can be had from an identity only, not from the context it was made from; the id in
    // the next check is refused the other way round.
    EXPECT_EQ(failure(sec_get_client_groups(context, area, &count, &groups)), Failure(5, 54));
    EXPECT_EQ(failure(sec_get_client_identity(&st, identity, nullptr, nullptr, &out)), Failure(5, 73));
    EXPECT_EQ(failure(sec_user_valid(&st, identity, "al")), Failure(22, 24));
    ASSERT_EQ(from_context(SEC_F_IDCTX_NO_MAP), 0);
    EXPECT_EQ(failure(sec_get_client_groups(identity, area, &count, &groups)), Failure(40, 56));
}

TEST_F(Identity, FlagsChooseTheMapping) {
    const std::string carried = with_mapping + "0002 7800 00000001 0002 6700",
                      bare = head + "00000200 00000000 0004 61407200";
    // local is what this node's files say of al; foreign is what the block itself carries.
    const Names local{"a@r", "al", "us", "op"}, foreign{"a@r", "x", "g"};
    // A mapping in the block wins, even with SEC_F_IDCTX_NO_MAP, which only stops a local lookup.
    // SEC_F_IDCTX_FORCE_MAP replaces it with the local one. The last block carries an empty mapped
    // name, after which nothing more is read, so the stray ff does no harm.
    const std::tuple<std::string, qz_uint32_t, Names> cases[] = {
        {carried, 0, foreign}, {carried, SEC_F_IDCTX_NO_MAP, foreign},   {carried, SEC_F_IDCTX_FORCE_MAP, local},
        {bare, 0, local},      {bare, SEC_F_IDCTX_NO_MAP, {"a@r", "-"}}, {with_mapping + "0000 ff", 0, {"a@r", "-"}},
    };
    for (const auto& [block, flags, expected] : cases) {
        ASSERT_EQ(from_block(block, flags), 0);
        EXPECT_EQ(known(), expected) << block << " " << flags;
    }
    // The source must be either a context or a block, so both flags together are refused, as are
    // the two opposite mapping flags below.
    EXPECT_EQ(failure(from_block(bare, SEC_F_IDCTX_SECCTX)), Failure(4, 57));
    EXPECT_EQ(failure(from_block(bare, SEC_F_IDCTX_NO_MAP | SEC_F_IDCTX_FORCE_MAP)), Failure(4, 60));
}

TEST_F(Identity, RefusesMalformedBlocks) {
    const std::string named = head + "00000200 00000000 ", mapped = with_mapping + "0002 7800 ";
    // The blocks fail in reading order: a word cut short, the name bit missing, a name that is
    // empty, too short or has a zero inside, then the same kinds of damage in the mapping. The
    // count 7fffffff promises far more groups than there are bytes.
    for (const std::string& block :
         {head + "000002", head + "00000000 00000000 0002 6100", named + "0001 00", named + "0003 6100",
          named + "0004 61006200", with_mapping, with_mapping + "ffff 7800", mapped, mapped + "ffffffff 0002 6700",
          mapped + "7fffffff 0002 6700", mapped + "00000001 0000 6700", mapped + "00000002 0002 6700 0003 67"}) {
        EXPECT_EQ(failure(from_block(block)), Failure(7, 6)) << block;
    }
    // The length fits but the last byte is not zero, which has its own message.
    EXPECT_EQ(failure(from_block(named + "0002 6162")), Failure(23, 68));
    // This block is well formed; only its code 9 is not configured.
    EXPECT_EQ(failure(from_block("87 01 1122334455667788 00000009 00000200 00000000 0002 6100")), Failure(8, 61));
}

TEST_F(Identity, AHostLocalOneStaysOnItsNode) {
    const std::string local = digits(head + "00000600 00000000 0004 61407200");
    accept_client();
    // Bit 00000400 marks the block as local to its node. It can come from the caller's flag, from
    // the mechanism's context flags, or from the identity or block it was made from.
    EXPECT_EQ(block_of(context, SEC_F_HOST_LOCAL), local);
    m1.flags = SEC_F_HOST_LOCAL;
    EXPECT_EQ(block_of(context), local);
    ASSERT_EQ(from_context(), 0);
    EXPECT_EQ(block_of(identity), local);
    ASSERT_EQ(from_block(local), 0);
    EXPECT_EQ(block_of(identity), local);

    // Changing the node id makes this process appear to be another node, so a block it accepted a
    // moment ago is now foreign.
    write_node_id(5);
    EXPECT_EQ(failure(from_block(local)), Failure(31, 78));
    EXPECT_THAT(current_message(), testing::HasSubstr("0x1122334455667788"));
    // With no node id to be found a local block can still be packed, but not accepted, since
    // nothing proves that it comes from here.
    for (const char* path : {primary_node_id_path, secondary_node_id_path}) std::filesystem::remove(path);
    EXPECT_EQ(failure(from_block(block_of(context))), Failure(31, 78));
}

TEST_F(Identity, SurvivesEachFailedAllocation) {
    // The inputs are built outside the repeated part, so their own allocations are not among those
    // made to fail.
    Hex list{"8101 00000001"}, block{"82 02 00000001 01 00 41"};
    Hex carried{with_mapping + "0002 7800 00000002 0002 6700 0002 6800"};
    // Each step is skipped after a failure, but the releases run regardless, so a round that stops
    // anywhere must still leave nothing open.
    const auto whole_life = [&] {
        sec_buffer_s area[2], *groups;
        qz_int32_t count = sizeof area;
        sec_token_t client = nullptr;
        int rc = sec_start_sec_context(&st, service, list, "svc", "host", 0, &client, &out);
        sec_end_context(&st, client, &out);
        if (!rc) rc = sec_receive_sec_context(&st, service, block, &context, &out);
        sec_release_buffer(&out);
        if (!rc) rc = sec_create_id_context(&st, service, SEC_F_IDCTX_CIDB, sec_buffer_t{carried}, &identity);
        if (!rc) rc = sec_create_cidb(&st, SEC_F_CIDB_MAP, identity, &out);
        if (!rc) rc = sec_get_client_groups(identity, area, &count, &groups);
        // Testing rc first matters, because after a failure count may still hold the size in bytes
        // and groups may not be set.
        for (int i = 0; !rc && i < count; ++i) sec_release_buffer(&groups[i]);
        // The exchange sets the member to null before the next round, which would otherwise start
        // with an ended context.
        sec_end_context(&st, std::exchange(context, nullptr), nullptr);
        sec_end_context(&st, std::exchange(identity, nullptr), &out);
        return rc;
    };
    ASSERT_EQ(whole_life(), 0);  // for what is set up once
    const size_t failures = fail_each_allocation(whole_life, [&](int rc, bool failed) {
        // Success is allowed even when an allocation failed, but an error is allowed only then.
        // SEC_S_MPM_ERR is what the caller sees when it is the mechanism that ran out of memory.
        EXPECT_TRUE(rc == 0 || (failed && (rc == SEC_S_MEMORY_ERR || rc == SEC_S_MPM_ERR))) << rc;
        expect_nothing_open();
    });
    // This guards against a run that stops early and so proves little.
    EXPECT_GT(failures, 20U);
}

}  // namespace qz::test
