// The settings store: entries of a profile file named by string-table ids, with values escaped
// so that every byte survives the profile functions, and the typed settings values.
#pragma once

#include "text/xbytes.h"

#include <string>

// schemora's configuration folder, set by the settings load before the first IniFile is made,
// and the full path of the settings file that the last IniFile decided on.
extern std::string ConfigFolder;
extern std::string SettingsPath;

class IniFile {
  public:
    // The file named by that string id in the configuration folder; the path stays empty when
    // the file can be neither opened for writing nor created.
    explicit IniFile(UINT fileNameId);

    // 1 when the entry exists with a nonempty text; out gets the decoded value. index < 0: none,
    // else its digits follow the key name.
    int Read(XBytes& out, UINT sectionId, UINT keyId, int index = -1);
    int Write(const XBytes& value, UINT sectionId, UINT keyId, int index = -1);

    const ByteString& Path() const { return path_; }

    // The stored form of a value, and the value of a stored text (exposed for the tests).
    static std::string Encode(const std::string& value);
    static std::string Decode(const std::string& stored);

  private:
    bool SetKey(UINT sectionId, UINT keyId, int index);

    ByteString path_;
    ByteString value_;
    ByteString section_;
    ByteString key_;
};

// A settings value: its text (zero counted in the length) is the stored form.
class IniValue : public ByteString {
  public:
    std::string Text() const;
    void SetText(const std::string& text);
};

class IniInt : public IniValue {
  public:
    explicit IniInt(int value = 0) { Set(value); }
    int Get() const;
    void Set(int value);
};

class IniHex : public IniValue {
  public:
    explicit IniHex(unsigned value = 0) { Set(value); }
    unsigned Get() const;
    void Set(unsigned value);
};

class IniBool : public IniValue {
  public:
    explicit IniBool(bool flag = false) { Set(flag); }
    int Get() const;
    void Set(bool flag);
};

class IniFloat : public IniValue {
  public:
    IniFloat(double value = 0, int precision = 2) { Set(value, precision); }
    double Get() const;
    void Set(double value, int precision);
};

// Items separated by ","; a "," or "~" inside an item is preceded by "~".
class IniList : public IniValue {
  public:
    IniList() { SetEmpty(); }
    // The text "" with its zero.
    void SetEmpty() { SetText(""); }
    int Count() const;
    int GetItem(int n, XBytes& out) const;
    int SetItem(int n, const XBytes& value);
};
