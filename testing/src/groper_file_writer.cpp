/*
 * Serialises groper and bind group descriptions into big-endian files whose parts refer to each
 * other by offset. Each builder writes a header and all fixed-size records with zero placeholders,
 * then appends the variable data and patches its offsets into those placeholders. Offsets inside a
 * pass or binding count from the start of that record, while those in the header count from the
 * start of the file. The recorded positions drive the patching and can also be handed to the
 * caller through the layout argument.
 */
#include "testing/groper_file_writer.h"

#include "testing/asset_file_writer.h"
#include "testing/byte_writer.h"

namespace Testing {

namespace {

// Something written after the records, whose offset is patched into a field.
struct Pending {
    std::size_t field;
    std::size_t base;
};

void Wave(ByteWriter& out, const GroperWaveDesc& wave) {
    out.BE32(wave.id).BE32(wave.type);
    out.FloatBE(wave.base).FloatBE(wave.phase).FloatBE(wave.freq).FloatBE(wave.amp).FloatBE(wave.clampMin).FloatBE(wave.clampMax);
    for (float v : wave.variances) {
        out.FloatBE(v);
    }
}

// Writes the text now and patches the field with its offset from base (0 for empty text).
void Text(ByteWriter& out, const std::string& text, std::size_t field, std::size_t base) {
    // Nothing is written or patched for empty text, so the zero placeholder stays in the field.
    if (text.empty()) {
        return;
    }
    // The patch has to precede the write, while the current size is still the position of the
    // first character.
    out.PatchBE32(field, static_cast<std::uint32_t>(out.Size() - base));
    out.CString(text);
}

}  // namespace

std::vector<std::uint8_t> GroperFileWriter::Build(const GroperDesc& desc, GroperFileLayout* layout) {
    ByteWriter out;
    GroperFileLayout where;
    const std::uint32_t count = static_cast<std::uint32_t>(desc.passes.size());
    // Six 4-byte fields make the 24-byte header, so the first pass starts at 24. The second field
    // awaits the name offset.
    out.BE32(desc.version).BE32(0).BE32(AssetFileWriter::TypeHash(desc.name)).BE32(count).BE32(count != 0 ? 24 : 0).BE32(0);
    for (const GroperPassDesc& pass : desc.passes) {
        where.passes.push_back(out.Size());
        // The patch offsets used later assume a 32-byte head, which puts the texture names at 32,
        // the wave forms at 128 and the UV array at 144. Adding or resizing a field here means
        // changing those numbers as well.
        out.Bytes(pass.head.data(), pass.head.size());
        out.Zeros(32);  // texture names, patched below
        out.Zeros(32);  // texture handles (run time)
        out.BE32(pass.flags).BE32(pass.baseTextureFlags);
        out.FloatBE(pass.duration).FloatBE(pass.fadeIn).FloatBE(pass.fadeOut).FloatBE(pass.loop).FloatBE(pass.pause).FloatBE(pass.animSpeed);
        out.Zeros(16);  // wave forms
        out.BE32(0);    // steps
        out.BE32(pass.rgba0).BE32(pass.rgba1);
        // An explicit texture count may disagree with the list; the names written below still
        // follow the list.
        out.U8(pass.cullType).U8(pass.shaderType).U8(pass.textureCount.value_or(static_cast<std::uint8_t>(pass.textures.size())));
        out.U8(static_cast<std::uint32_t>(pass.uvs.size()));
        out.U8(pass.rgbGrope).U8(pass.alphaGrope).U8(pass.mipMapBiasGrope).U8(pass.alphaTestGrope);
        out.BE32(pass.materialFlags).BE32(static_cast<std::uint32_t>(pass.layer)).FloatBE(pass.mipMapBias).BE32(pass.surface);
        out.BE32(static_cast<std::uint32_t>(pass.zBias)).BE32(0).BE32(0);
        out.BE16(pass.blendMode).BE16(pass.region).BE16(pass.bindWidth).BE16(pass.bindHeight);
        out.U8(pass.textureMode).U8(pass.alphaTestMode).U8(pass.alphaTestValue).U8(pass.zTestMode);
        out.Zeros(4);
    }
    // Variable data starts only after the last record, which keeps the records back to back.
    for (std::size_t i = 0; i < desc.passes.size(); ++i) {
        const GroperPassDesc& pass = desc.passes[i];
        const std::size_t p = where.passes[i];
        std::size_t uvArray = 0;
        if (!pass.uvs.empty()) {
            // Texts of the previous pass can end at any byte, so alignment is restored before
            // binary data.
            out.Align(4);
            uvArray = out.Size();
            out.PatchBE32(p + 144, static_cast<std::uint32_t>(uvArray - p));
            for (const GroperUVDesc& uv : pass.uvs) {
                out.Zeros(16);
                for (float m : uv.matrix) {
                    out.FloatBE(m);
                }
                out.FloatBE(uv.baseU).FloatBE(uv.baseV).FloatBE(uv.speedU).FloatBE(uv.speedV).FloatBE(uv.quantiseU).FloatBE(uv.quantiseV);
                out.BE32(uv.type).Zeros(4);
            }
        }
        where.uvArrays.push_back(uvArray);
        // An absent wave keeps a zero offset. Wave 2, for example, is patched at 128 + 8 = 136.
        for (std::size_t w = 0; w < 4; ++w) {
            if (pass.waves[w]) {
                out.Align(4);
                out.PatchBE32(p + 128 + 4 * w, static_cast<std::uint32_t>(out.Size() - p));
                Wave(out, *pass.waves[w]);
            }
        }
        // UV waves follow the complete UV array, so its entries keep their 112-byte stride. Their
        // offsets still count from the pass, not from the UV entry.
        for (std::size_t j = 0; j < pass.uvs.size(); ++j) {
            if (pass.uvs[j].wave) {
                out.Align(4);
                out.PatchBE32(uvArray + 112 * j, static_cast<std::uint32_t>(out.Size() - p));
                Wave(out, *pass.uvs[j].wave);
            }
        }
        // The 32-byte name area holds eight offsets; further textures get no name written.
        for (std::size_t k = 0; k < pass.textures.size() && k < 8; ++k) {
            Text(out, pass.textures[k], p + 32 + 4 * k, p);
        }
        // 164 is where the material flags start; the two zero fields at 184 and 188 receive these
        // names.
        Text(out, pass.renderRegionName, p + 164 + 20, p);
        Text(out, pass.layerGroupName, p + 164 + 24, p);
    }
    if (!desc.name.empty()) {
        where.nameOffset = out.Size();
    }
    Text(out, desc.name, 4, 0);
    out.Align(4);
    if (layout != nullptr) {
        *layout = where;
    }
    return out.Data();
}

std::vector<std::uint8_t> BindGroupFileWriter::Build(const BindGroupDesc& desc, BindGroupFileLayout* layout) {
    ByteWriter out;
    BindGroupFileLayout where;
    const std::uint32_t count = static_cast<std::uint32_t>(desc.bindings.size());
    out.BE32(desc.version).BE32(0).BE32(0).BE32(desc.baseTextureHash).BE32(desc.nodeHash).BE32(desc.flags).BE32(count);
    // Eleven 4-byte fields make 44 bytes, the offset of the first binding.
    out.BE32(desc.instanceTemplate).BE32(count != 0 ? 44 : 0).BE32(desc.instances).BE32(0);
    for (const GroperBindingDesc& binding : desc.bindings) {
        where.bindings.push_back(out.Size());
        out.BE32(binding.flags).FloatBE(binding.crossFadeTime).BE32(0).BE32(binding.variableHash);
        out.BE32(static_cast<std::uint32_t>(binding.states.size())).BE32(0);
    }
    for (std::size_t i = 0; i < desc.bindings.size(); ++i) {
        const GroperBindingDesc& binding = desc.bindings[i];
        const std::size_t b = where.bindings[i];
        std::size_t states = 0;
        if (!binding.states.empty()) {
            states = out.Size();
            // States need no alignment here: the records are whole words and each binding ends
            // with an Align.
            out.PatchBE32(b + 20, static_cast<std::uint32_t>(states - b));
            for (const GroperStateDesc& state : binding.states) {
                // An explicit hash wins over one computed from the name; with neither, the hash is
                // 0.
                out.BE32(0).BE32(0).BE32(state.hash.value_or(state.groper.empty() ? 0u : AssetFileWriter::TypeHash(state.groper)));
            }
        }
        where.stateArrays.push_back(states);
        // The names come after the whole array, so its entries stay 12 bytes apart; the first word
        // of each receives the offset.
        for (std::size_t j = 0; j < binding.states.size(); ++j) {
            Text(out, binding.states[j].groper, states + 12 * j, b);
        }
        Text(out, binding.variable, b + 8, b);
        out.Align(4);
    }
    Text(out, desc.baseTexture, 4, 0);
    Text(out, desc.node, 8, 0);
    out.Align(4);
    if (layout != nullptr) {
        *layout = where;
    }
    return out.Data();
}

}  // namespace Testing
