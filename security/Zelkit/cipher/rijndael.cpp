// Rijndael with keys and blocks of 4, 6 or 8 words. A word is a column, its top byte row 0.

#include "security/Zelkit/cipher/modes.h"
#include "security/Zelkit/cipher/rijndael_tables.h"

namespace qz::zelk::rijndael {
namespace {

// A schedule is these two words, the encryption words and as many decryption words.
enum ScheduleHeader { block_size_word, count_word, header_words };

using Words = std::span<const uint32_t>;

constexpr bool is_valid_size(int32_t size) { return size == 16 || size == 24 || size == 32; }

constexpr uint8_t in_row(uint32_t column, int row) { return static_cast<uint8_t>(column >> (24 - 8 * row)); }

// These take row 0 from column a, row 1 from b, and so on.
uint32_t substitute(const ByteTable& box, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return uint32_t{box[in_row(a, 0)]} << 24 | box[in_row(b, 1)] << 16 | box[in_row(c, 2)] << 8 | box[in_row(d, 3)];
}

uint32_t substitute(const RoundTables& tables, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return tables[0][in_row(a, 0)] ^ tables[1][in_row(b, 1)] ^ tables[2][in_row(c, 2)] ^ tables[3][in_row(d, 3)];
}

template <class Table>
uint32_t substitute(const Table& table, uint32_t word) {
    return substitute(table, word, word, word, word);
}

// The inverse tables begin by undoing the S-box.
uint32_t inverse_mix_column(uint32_t word) { return substitute(decryption_tables, substitute(S, word)); }

void expand_key(Bytes key, std::span<uint32_t> words) {
    const size_t key_words = key.size() / sizeof(uint32_t);
    ByteReader in{key};
    for (uint32_t& word : words.first(key_words)) word = in.be32();
    for (size_t i = key_words; i < words.size(); ++i) {
        uint32_t word = words[i - 1];
        if (i % key_words == 0) {
            const uint32_t round_constant = RCON[i / key_words - 1];
            word = substitute(S, std::rotl(word, 8)) ^ (round_constant << 24);
        } else if (key_words == 8 && i % key_words == 4) {
            word = substitute(S, word);
        }
        words[i] = words[i - key_words] ^ word;
    }
}

void derive_decryption_words(Words encryption, size_t columns, uint32_t* decryption) {
    for (size_t i = 0; i < encryption.size(); ++i) {
        const uint32_t word = encryption[encryption.size() - 1 - i];
        const bool inner_round = i >= columns && i < encryption.size() - columns;
        decryption[i] = inner_round ? inverse_mix_column(word) : word;
    }
}

template <size_t Columns, class Table>
Block<Columns> run_round(const Table& table, const Block<Columns>& in, const uint32_t* round_key) {
    constexpr size_t wide = Columns == 8;
    Block<Columns> out;
    unrolled<Columns>([&](auto i) {
        const auto shifted = [&](size_t offset) { return in[(i + offset) % Columns]; };
        out[i] = round_key[i] ^ substitute(table, in[i], shifted(1), shifted(2 + wide), shifted(3 + wide));
    });
    return out;
}

template <size_t Columns>
Block<Columns> run_rounds(const RoundTables& tables, const ByteTable& box, Words keys, Block<Columns> block) {
    const uint32_t* const last_key = keys.last(Columns).data();
    block = exclusive_or(block, keys.data());
    for (const uint32_t* key = &keys[Columns]; key < last_key; key += Columns) block = run_round(tables, block, key);
    return run_round(box, block, last_key);
}

template <size_t Columns>
Block<Columns> reversed(const Block<Columns>& block) {
    Block<Columns> result;
    unrolled<Columns>([&](auto i) { result[i] = block[Columns - 1 - i]; });
    return result;
}

template <size_t Columns>
void process(int32_t mode, const uint32_t* schedule, const Transfer& transfer) {
    const size_t count = schedule[count_word];
    if (mode == ZELK_ENCRYPT) {
        const Words keys{schedule + header_words, count};
        encrypt_blocks<Columns>(transfer,
                                [=](const auto& block) { return run_rounds(encryption_tables, S, keys, block); });
    } else {
        // With the columns in reverse order the rows shift as in encryption, so the same rounds serve.
        const Words keys{schedule + header_words + count, count};
        decrypt_blocks<Columns>(transfer, [=](const auto& block) {
            return reversed(run_rounds(decryption_tables, Si, keys, reversed(block)));
        });
    }
}

}  // namespace
}  // namespace qz::zelk::rijndael

using namespace qz;
using namespace qz::zelk;
using namespace qz::zelk::rijndael;

extern "C" uint32_t* Zelk_aesKey(const void* rawKey, int32_t keyLen, uint32_t* key, int32_t blockSize) {
    if (!is_valid_size(blockSize) || !is_valid_size(keyLen)) return fail(ZELK_ERR_BAD_ARGUMENT);
    const uint32_t schedule_words = ZELK_AES_SCHEDULE_WORDS(keyLen, blockSize);
    key = room_for(key, schedule_words);
    if (!key) return nullptr;

    const uint32_t count = (schedule_words - header_words) / 2;
    key[block_size_word] = blockSize;
    key[count_word] = count;
    const std::span<uint32_t> encryption{key + header_words, count};
    expand_key(bytes_at(rawKey, keyLen), encryption);
    derive_decryption_words(encryption, blockSize / sizeof(uint32_t), key + header_words + count);
    return key;
}

extern "C" void Zelk_aes(int32_t mode, const uint32_t* key, void* iv, const void* from, void* to, uint32_t len) {
    if (len == 0) return;
    const Transfer transfer{iv, from, to, len};
    switch (key[block_size_word]) {
        case sizeof(Block<4>): return process<4>(mode, key, transfer);
        case sizeof(Block<6>): return process<6>(mode, key, transfer);
        case sizeof(Block<8>): return process<8>(mode, key, transfer);
        default: return fail<void>(ZELK_ERR_BAD_ARGUMENT);
    }
}
