/*
 * Turns a frame's clipped meshes into OpenGL draw calls and mirrors the frame's texture store in
 * GL texture objects. init compiles the shaders and records the vertex layout in a vertex array.
 * Each draw first brings the GL textures in step with the store, then draws the primitives in the
 * order given, since blending depends on it. draw needs a successful init before it, and all three
 * methods need the same GL context current.
 */
#include "gui/gl_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Must stand before glext.h, which declares the functions beyond GL 1.x only when this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

namespace ovrane::gui {

namespace {

// Maps points with a top-left origin and y downwards to clip space. On a screen 800 points wide, x
// = 200 becomes 2 * 200 / 800 - 1 = -0.5, and y = 0 becomes 1, the top edge.
const char* VERTEX_SHADER = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_screen_size;
out vec2 v_uv;
out vec4 v_color;
void main() {
    gl_Position = vec4(2.0 * a_pos.x / u_screen_size.x - 1.0, 1.0 - 2.0 * a_pos.y / u_screen_size.y, 0.0, 1.0);
    v_uv = a_uv;
    v_color = a_color;
}
)";

// Vertex colour and texel are both premultiplied, so their plain product is premultiplied too and
// suits the blend function set in draw.
const char* FRAGMENT_SHADER = R"(#version 330 core
uniform sampler2D u_sampler;
in vec2 v_uv;
in vec4 v_color;
out vec4 f_color;
void main() { f_color = v_color * texture(u_sampler, v_uv); }
)";

// Answers the shader's name, or 0 after printing the log to stderr. GL never gives 0 to a shader,
// so callers can test for it.
unsigned compile(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "GL shader: %s\n", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLint wrap_of(std::uint8_t mode) {
    switch (mode) {
        case 1: return GL_REPEAT;
        case 2: return GL_MIRRORED_REPEAT;
        default: return GL_CLAMP_TO_EDGE;
    }
}

// Replaces the whole image and the sampling state of a texture, so it serves new and changed
// textures alike. Leaves the texture bound.
void upload(GLuint name, const paint::OffscreenTexture& texture) {
    glBindTexture(GL_TEXTURE_2D, name);
    // Unpack settings are context-wide, so they are set again here: a row length of 0 means rows
    // are as long as the level is wide.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const GLint wrap = wrap_of(texture.wrap_mode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const bool mips = texture.mipmapped && texture.levels.size() > 1;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    // The highest level must match what is uploaded below. With a mipmap filter, a level missing
    // below this limit would make the texture incomplete, and it would not sample properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mips ? GLint(texture.levels.size() - 1) : 0);
    for (std::size_t level = 0; level < (mips ? texture.levels.size() : 1); ++level) {
        const paint::TextureLevel& l = texture.levels[level];
        // Texels hold R in the low byte: little-endian RGBA bytes.
        glTexImage2D(GL_TEXTURE_2D, GLint(level), GL_RGBA8, GLsizei(l.width), GLsizei(l.height), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, l.texels.data());
    }
}

}  // namespace

bool GlRenderer::init() {
    const GLuint vs = compile(GL_VERTEX_SHADER, VERTEX_SHADER);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, FRAGMENT_SHADER);
    if (!vs || !fs) return false;
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Deleting an attached shader only marks it; GL frees it once the program goes.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) return false;
    screen_size_location = glGetUniformLocation(program, "u_screen_size");
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ebo);
    // The vertex array keeps the element buffer binding and, for each attribute, the buffer bound
    // when its pointer is set. Both buffers must therefore be bound before the calls below.
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    const GLsizei stride = sizeof(paint::Vertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(paint::Vertex, pos)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(paint::Vertex, uv)));
    glEnableVertexAttribArray(2);
    // Normalised: colour bytes 0 to 255 reach the shader as 0.0 to 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(paint::Vertex, color)));
    glBindVertexArray(0);
    return true;
}

void GlRenderer::destroy() {
    for (auto& [id, name] : gl_textures) glDeleteTextures(1, &name);
    gl_textures.clear();
    if (ebo) glDeleteBuffers(1, &ebo);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (vao) glDeleteVertexArrays(1, &vao);
    if (program) glDeleteProgram(program);
    // With the names at zero and the map empty, a second call deletes nothing.
    program = vao = vbo = ebo = 0;
}

void GlRenderer::draw(const std::vector<paint::ClippedPrimitive>& primitives, FrameTextures& textures,
                      int framebuffer_w, int framebuffer_h, float points_w, float points_h) {
    // Textures: upload what changed or is new, drop what the store lost.
    for (const paint::TextureId& id : textures.changed) {
        auto it = textures.store.find(id);
        // An id can be noted as changed and have left the store since; the sweep below then
        // deletes its GL texture.
        if (it == textures.store.end()) continue;
        // A new id gets the value 0 here, which is never a generated texture name, so it marks one
        // still to be created.
        GLuint& name = gl_textures[id];
        if (!name) glGenTextures(1, &name);
        upload(name, it->second);
    }
    textures.changed.clear();
    // Catches textures in the store that have no GL object though the changed list did not name
    // them.
    for (const auto& [id, texture] : textures.store) {
        if (gl_textures.contains(id)) continue;
        GLuint name = 0;
        glGenTextures(1, &name);
        upload(name, texture);
        gl_textures[id] = name;
    }
    for (auto it = gl_textures.begin(); it != gl_textures.end();) {
        if (textures.store.contains(it->first)) {
            ++it;
            continue;
        }
        glDeleteTextures(1, &it->second);
        it = gl_textures.erase(it);
    }

    glViewport(0, 0, framebuffer_w, framebuffer_h);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Colour is source + destination * (1 - source alpha). Alpha is source * (1 - destination) +
    // destination, which gives the same coverage: 0.5 over 0.5 makes 0.75.
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_ONE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glUseProgram(program);
    // Sets the uniform of the program in use, so it must follow glUseProgram.
    glUniform2f(screen_size_location, points_w, points_h);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    // Pixels per point: a framebuffer 1600 pixels wide showing 800 points gives 2. Clip rectangles
    // are in points, but the scissor takes pixels.
    const float sx = points_w > 0 ? float(framebuffer_w) / points_w : 1.0f;
    const float sy = points_h > 0 ? float(framebuffer_h) / points_h : 1.0f;
    for (const paint::ClippedPrimitive& p : primitives) {
        const auto* mesh = std::get_if<paint::Mesh>(&p.primitive);
        if (!mesh || mesh->indices.empty()) continue;
        const auto tex = gl_textures.find(mesh->texture_id);
        if (tex == gl_textures.end()) continue;
        const float x0 = std::clamp(std::round(p.clip_rect.min.x * sx), 0.0f, float(framebuffer_w));
        const float y0 = std::clamp(std::round(p.clip_rect.min.y * sy), 0.0f, float(framebuffer_h));
        // Using x0 as the lower bound keeps the width from going negative, which glScissor
        // rejects; an inverted rectangle becomes empty and is skipped.
        const float x1 = std::clamp(std::round(p.clip_rect.max.x * sx), x0, float(framebuffer_w));
        const float y1 = std::clamp(std::round(p.clip_rect.max.y * sy), y0, float(framebuffer_h));
        if (x1 <= x0 || y1 <= y0) continue;
        // GL counts scissor rows from the bottom. In a framebuffer 600 high, a clip from y 100 to
        // 200 starts at 600 - 200 = 400 and is 100 high.
        glScissor(GLint(x0), GLint(float(framebuffer_h) - y1), GLsizei(x1 - x0), GLsizei(y1 - y0));
        glBindTexture(GL_TEXTURE_2D, tex->second);
        // Refills the same buffer object for each mesh, so the attribute pointers recorded in init
        // stay valid.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh->vertices.size() * sizeof(paint::Vertex)),
                     mesh->vertices.data(), GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh->indices.size() * sizeof(std::uint32_t)),
                     mesh->indices.data(), GL_STREAM_DRAW);
        glDrawElements(GL_TRIANGLES, GLsizei(mesh->indices.size()), GL_UNSIGNED_INT, nullptr);
    }
    // Scissoring left on would also confine later clears to the last clip rectangle.
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
}

}  // namespace ovrane::gui
